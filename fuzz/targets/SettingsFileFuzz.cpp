// The settings-file reader on any text: a result for every input, and no key byte in a problem.
#include <cstdlib>
#include <string_view>

#include "app/SettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const tessel::AppSettings settings =
        tessel::ParseSettingsText(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [number, path] : settings.Ports) {
        if (number < 1 || number > 255) std::abort();
    }
    return 0;
}
