#pragma once

// Bytes as a failure message can show them: printable ASCII as it is, every
// other byte as \xHH, and a long input cut short, with its size.

#include <cstdio>
#include <string>
#include <string_view>

namespace fivesum::testkit {

inline std::string shown(std::string_view bytes)
{
    constexpr std::size_t most = 160;
    std::string text;
    for (const char c : bytes.substr(0, most)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= ' ' && byte < 0x7F) {
            text += c;
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        }
    }
    return bytes.size() <= most ? text : text + "... (" + std::to_string(bytes.size()) + " bytes)";
}

}  // namespace fivesum::testkit
