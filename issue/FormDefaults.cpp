#include "issue/FormDefaults.h"

#include "issue/HexText.h"
#include "station/KnownKeys.h"

namespace tessel {

std::vector<std::string> KeyPresetTexts() {
    std::vector<std::string> texts;
    texts.push_back(FormatKeyText(kTransportKey.data()) + "    // Default Key");
    for (const AesKey& key : kTestKeys)
        texts.push_back(FormatKeyText(key.data()) + "    // Test Key");
    return texts;
}

FormValues StartFormValues() {
    // Every other value starts as the record itself starts.
    FormValues form;
    form.KeyText = KeyPresetTexts().back();
    return form;
}

}  // namespace tessel
