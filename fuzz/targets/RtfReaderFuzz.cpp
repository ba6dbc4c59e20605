// The help page reader on any bytes.
#include <string_view>

#include "app/text/RtfReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tessel::ReadRtf(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
