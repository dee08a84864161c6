#pragma once

namespace fivesum::testkit {

// Whether this build runs under AddressSanitizer, as the sanitize preset
// builds: its run-time takes memory of its own, and the signals of a fault
// (SIGSEGV, SIGBUS, SIGFPE) for itself.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool sanitized = true;
#else
inline constexpr bool sanitized = false;
#endif
#else
inline constexpr bool sanitized = false;
#endif

}  // namespace fivesum::testkit
