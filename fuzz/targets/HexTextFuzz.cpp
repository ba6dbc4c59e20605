// ParseHexBytes on any text: never writes past maxBytes, never reports more than it wrote.
#include <cstdlib>
#include <string>
#include <vector>

#include "issue/HexText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t maxBytes = data[0];
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    std::vector<uint8_t> output(maxBytes);  // exactly maxBytes, so any overrun is caught
    const uint8_t found = tessel::ParseHexBytes(text.c_str(), output.data(), maxBytes);
    if (found > maxBytes) std::abort();
    return 0;
}
