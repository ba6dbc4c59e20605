#pragma once

#include "app/bridge/RegisterThread.h"
#include "app/window/MainWindow.h"
#include "card/CardChannel.h"
#include "desk/SettingsFile.h"
#include "desk/WindowOperator.h"
#include "link/ReaderLink.h"
#include "station/Workstation.h"

namespace tessel::test {

// What the program makes below its window: the card channel, the operator and the workstation.
template <class OperatorType>
struct StationParts {
    StationParts(ReaderLink& link, const AppSettings& settings, CardRegister* cards)
        : Channel(link),
          Station{Channel,
                  Ui,
                  settings.ProgrammingKey,
                  {},
                  cards,
                  settings.KeyProblem,
                  settings.WorkKey,
                  settings.WorkKeyProblem} {}

    CardChannel Channel;
    OperatorType Ui;
    Workstation Station;
};

// The window over parts of its own, as the program makes it.
template <class OperatorType = WindowOperator>
class DeskWindow : public StationParts<OperatorType>, public MainWindow {
  public:
    DeskWindow(ReaderLink& link, const AppSettings& settings, RegisterThread* cards = nullptr)
        : StationParts<OperatorType>(link, settings, cards),
          MainWindow(link, this->Station, this->Ui, cards) {}
};

}  // namespace tessel::test
