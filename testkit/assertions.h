#pragma once

namespace fivesum::testkit {

// Whether this build checks its assertions: without NDEBUG, as the debug and
// sanitize presets build; a test of one is skipped elsewhere.
#ifdef NDEBUG
inline constexpr bool assertions_on = false;
#else
inline constexpr bool assertions_on = true;
#endif

}  // namespace fivesum::testkit
