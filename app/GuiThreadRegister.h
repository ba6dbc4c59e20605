#pragma once

#include <QObject>

#include "issue/CardRegister.h"

// The issuing register as the operation thread uses it: every call runs on the GUI thread,
// where the database connection was opened and where the journal reads it, and is waited for.
class GuiThreadRegister : public QObject, public tessel::CardRegister {
  public:
    explicit GuiThreadRegister(tessel::CardRegister& cards, QObject* parent = nullptr);

    bool EnsureOpen() override;
    std::string Problem() const override;
    std::optional<int> HighestCode(int64_t facility) override;
    std::optional<int> FreeCodeAfter(int64_t facility, int after) override;
    std::optional<tessel::CodeHolder> Holder(int64_t facility, int code) override;
    Reservation ReserveCode(const tessel::CardEntry& entry,
                            std::optional<int64_t> replaceHolder = std::nullopt) override;
    bool ConfirmCode(int64_t id) override;
    bool FailCode(int64_t id, const std::string& cardHolds) override;
    bool MarkUnknown(int64_t id, const std::string& cardHolds) override;
    std::vector<tessel::OpenCode> OpenCodes(const std::string& uid) override;
    bool Record(const tessel::CardEntry& entry) override;
    bool MarkRemoved(const std::string& uid, const std::vector<std::string>& kinds) override;
    std::vector<tessel::RegisterRow> Rows(const tessel::RegisterFilter& filter) override;

  private:
    tessel::CardRegister& cards_;
};
