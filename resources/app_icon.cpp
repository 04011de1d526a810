#include "orbel/app_icon.h"

#include "embed/embedded.h"

namespace orbel {

std::span<const EmbeddedFile> iconFile();  // generated from orbel.ico

std::string_view appIcon() { return iconFile()[0].data; }

}  // namespace orbel
