#pragma once

#include "station/Workstation.h"

namespace tessel {

// The operations behind the issuing buttons. Each starts with ReadSettingsTab, stops before
// touching the card when it fails, and reports through the operator.

void CreateWorkingCard(Workstation& station);  // "Создать рабочую карту" (Button15)
void WriteUidCard(Workstation& station);       // "Записать UID " (Button20)
void ReadWorkingCard(Workstation& station);      // "Прочесть карту" (Button2)
void CopyCheckedValuesUp(Workstation& station);  // "^" (Button6)

enum class InitialisationTarget { NewReader, SystemReader };  // Button9, Button5
void MakeInitialisationCard(Workstation& station, InitialisationTarget target);
void MakeProgrammingCard(Workstation& station);  // Button14

void RemoveCard(Workstation& station);           // Button3
void LoadProgrammingCard(Workstation& station);  // Button1

}  // namespace tessel
