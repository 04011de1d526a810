// The icon's copy on disk, named by the MD5 digest of its bytes and reused by
// later runs, in a folder that only the user can enter.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"

namespace tray::detail {

// The path of a file that holds exactly the bytes: an existing one when it is
// a regular file of the user's with exactly these bytes, else written anew.
platform::Result<std::string> storeIconFile(std::string_view bytes);

}  // namespace tray::detail
