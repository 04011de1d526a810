// MD5 digest (RFC 1321), only for naming the icon's file; not for security.
#pragma once

#include <string>
#include <string_view>

namespace tray::detail {

// The 32 lower-case hexadecimal digits of the MD5 digest of the bytes.
std::string md5Hex(std::string_view bytes);

}  // namespace tray::detail
