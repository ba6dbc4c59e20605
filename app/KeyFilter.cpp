#include "app/KeyFilter.h"

namespace tessel {

char32_t FilterKeyChar(char32_t typed) {
    if (typed >= U'a' && typed <= U'z') typed = typed - U'a' + U'A';
    const bool hexDigit = (typed >= U'0' && typed <= U'9') || (typed >= U'A' && typed <= U'F');
    if (hexDigit || typed == U' ' || typed == U'\b' || typed == U'.' || typed == U'-') return typed;
    return 0;
}

}  // namespace tessel
