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
    FormValues form;
    form.KeyText = KeyPresetTexts().back();
    form.WorkingBlock = 8;
    form.WorkingBlockWarning = false;
    form.Cell = 0;
    form.EnabledCells = {};
    form.MifareStandard = false;
    form.StandardFormat = true;
    form.FormatIndex = 0;  // "Эмуляция DS1990"
    form.FormatListEnabled = true;
    form.WiegandLength = 24;
    form.LeftParity = true;
    form.LeftInverted = false;
    form.RightParity = true;
    form.RightInverted = true;
    form.CustomFormatEnabled = false;
    form.NumberModeIndex = 0;

    form.Facility = 0;
    form.Code = 0;
    form.Mask = "00.00.00.00.00.00.00.00";
    form.Increment = true;
    form.Counter = 0;
    form.CreateEnabled = true;
    form.FacilityEnabled = true;
    form.CodeEnabled = true;
    form.MaskEnabled = true;
    form.IncrementEnabled = true;

    form.CheckFacility = 0;
    form.CheckCode = 0;
    form.CheckMask = "00.00.00.00.00.00.00.00";
    return form;
}

}  // namespace tessel
