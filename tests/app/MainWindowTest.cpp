#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <deque>
#include <functional>
#include <memory>
#include <set>

#include "app/BatchIssuer.h"
#include "app/MainWindow.h"
#include "app/RegisterJournal.h"
#include "app/TrafficLogView.h"
#include "issue/KnownKeys.h"
#include "register/SqlCardRegister.h"
#include "tests/support/VirtualReaderFixture.h"

using tessel::test::VirtualReaderFixture;

namespace {

// Records the commands of the frames the reader receives.
class CommandTrace : public tessel::vreader::ReaderTrace {
  public:
    std::vector<uint8_t> Commands;
    void HostFrame(uint32_t, const tessel::vreader::HostFrame& frame) override {
        Commands.push_back(frame.Command);
    }
    void Reply(uint32_t, uint8_t, uint8_t, const std::vector<uint8_t>&,
               std::optional<uint8_t>) override {}
    void Event(uint32_t, const char*) override {}
};

QString HelpPath() {
    return QCoreApplication::applicationDirPath() + "/HELP.rtf";
}

void WriteHelp(const QByteArray& rtf) {
    QFile file(HelpPath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(rtf);
}

void TypeInto(QWidget* widget, const QString& text, int key = Qt::Key_unknown) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(widget, &press);
}

// What a widget showed each time it was painted, as told by sample.
class PaintRecorder : public QObject {
  public:
    PaintRecorder(QWidget* widget, std::function<int()> sample) : sample_(std::move(sample)) {
        widget->installEventFilter(this);
    }
    std::set<int> Painted;

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) Painted.insert(sample_());
        return false;
    }

  private:
    std::function<int()> sample_;
};

std::set<int> Range(int first, int last) {
    std::set<int> values;
    for (int v = first; v <= last; ++v) values.insert(v);
    return values;
}

// Answers every message box that comes up, from a script of buttons (OK once it runs out), and
// records the texts shown.
class BoxAnswerer {
  public:
    explicit BoxAnswerer(std::deque<QMessageBox::StandardButton> presses = {})
        : presses_(std::move(presses)) {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            Texts.push_back(box->text());
            QMessageBox::StandardButton press = QMessageBox::Ok;
            if (!presses_.empty()) {
                press = presses_.front();
                presses_.pop_front();
            }
            box->button(press)->click();
        });
        timer_.start();
    }
    QStringList Texts;

  private:
    std::deque<QMessageBox::StandardButton> presses_;
    QTimer timer_;
};

QString Hex(const std::array<uint8_t, 16>& bytes, size_t count = 16) {
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(count))
        .toHex(' ')
        .toUpper();
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<VirtualReaderFixture> reader_;
    std::unique_ptr<QTemporaryDir> registerDir_;
    std::unique_ptr<tessel::SqlCardRegister> register_;
    std::unique_ptr<TMainWindow> window_;

    TMainWindow& Open() {
        window_ =
            std::make_unique<TMainWindow>(reader_->Link, tessel::AppSettings{}, register_.get());
        return *window_;
    }
    // A register in a SQLite file of its own, for the next Open.
    tessel::SqlCardRegister& WithRegister() {
        registerDir_ = std::make_unique<QTemporaryDir>();
        tessel::RegisterLocation location;
        location.SqliteFile = registerDir_->filePath("register.sqlite").toStdString();
        register_ = std::make_unique<tessel::SqlCardRegister>(
            location, tessel::RegisterIdentity{"desk", "anna"});
        return *register_;
    }
    // A clean level-3 card with its own UID, as the personalisation leaves it.
    void PutCleanCard(uint8_t uidByte) {
        auto memory = VirtualReaderFixture::Level3Memory(tessel::kTransportKey);
        memory.Uid[6] = uidByte;
        reader_->PutCard(memory);
    }
    template <class W = QWidget>
    W* Find(const char* name) {
        W* widget = window_->findChild<W*>(name);
        if (!widget) qWarning("no control %s", name);
        return widget;
    }

  private slots:
    void init() {
        QFile::remove(HelpPath());
        reader_ = std::make_unique<VirtualReaderFixture>();
    }
    void cleanup() {
        window_.reset();
        register_.reset();
        registerDir_.reset();
        reader_.reset();
        QFile::remove(HelpPath());
    }

    void startupSearchFindsTheReader() {
        Open();
        auto* panel0 = Find<QLabel>("StatusPanel0");
        QVERIFY(panel0->text().startsWith("Reader "));
        QVERIFY(panel0->text().endsWith(" at COM1"));
        QCOMPARE(panel0->toolTip(), QString("mem:COM1"));

        const QStringList log = Find<TrafficLogView>("Memo2")->Lines();
        QCOMPARE(log.front(), QString("Карты Mifare Plus поставляются в специальной конфигурации"));
        QVERIFY(log.contains("TX 00: "));
        const auto reply = std::find_if(log.begin(), log.end(),
                                        [](const QString& l) { return l.startsWith("RX 00: "); });
        QVERIFY(reply != log.end());
        QCOMPARE(reply->mid(7).split(' ', Qt::SkipEmptyParts).size(), 40);

        QCOMPARE(window_->windowTitle(), QString("TESSEL v3.0"));
        QCOMPARE(window_->size(), QSize(567, 563));
        QCOMPARE(window_->minimumSize(), window_->maximumSize());
        QVERIFY(!(window_->windowFlags() & Qt::WindowMaximizeButtonHint));
        auto* tabs = Find<QTabWidget>("PageControl1");
        QCOMPARE(tabs->currentWidget()->objectName(), QString("TabSheet1"));
        const QStringList captions = {"Инициализация карт", "Эмиссия", "Настройки",
                                      "Тест карты",         "Помощь",  "Журнал"};
        const QStringList names = {"TabSheet0", "TabSheet1", "TabSheet5",
                                   "TabSheet3", "TabSheet2", "JournalTab"};
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->tabText(i), captions[i]);
            QCOMPARE(tabs->widget(i)->objectName(), names[i]);
        }
        QCOMPARE(tabs->count(), 6);
    }

    void noReaderLeavesAUsableWindow() {
        reader_->Ports.Detach(1);
        Open();
        QCOMPARE(Find<QLabel>("StatusPanel0")->text(), QString("No reader"));
        QVERIFY(Find<QLabel>("StatusPanel0")->toolTip().isEmpty());
        // A card operation searches again and comes back without a message box.
        QTest::mouseClick(Find<QPushButton>("Button2"), Qt::LeftButton);
        QCOMPARE(Find<QLabel>("StatusPanel0")->text(), QString("No reader"));
        Find<QTabWidget>("PageControl1")->setCurrentIndex(0);
        QCOMPARE(Find<QTabWidget>("PageControl1")->currentIndex(), 0);
    }

    void controlsStartAsTheFormSays() {
        Open();
        const char* names[] = {
            "Panel2",     "Button1",    "Button2",      "Button3",      "Button4",    "Button5",
            "Button6",    "Button7",    "Button8",      "Button9",      "Button12",   "Button14",
            "Button15",   "Button20",   "CSpinEdit1",   "CSpinEdit2",   "CSpinEdit3", "CSpinEdit4",
            "CSpinEdit7", "CSpinEdit8", "CSpinEdit9",   "CSpinEdit10",  "CheckBox1",  "CheckBox2",
            "CheckBox3",  "CheckBox4",  "CheckBox5",    "CheckBox6",    "CheckBox7",  "CheckBox8",
            "CheckBox9",  "CheckBox10", "CheckBox11",   "CheckBox12",   "CheckBox13", "ComboBox1",
            "ComboBox2",  "ComboBox3",  "RadioButton1", "RadioButton2", "Edit1",      "Edit2",
            "Label2",     "Label9",     "Memo1",        "Memo2",        "RichEdit1",  "GroupBox4",
            "GroupBox5",  "GroupBox6",  "GroupBox8",    "Status"};
        for (const char* name : names) QVERIFY2(Find(name), name);

        auto* key = Find<QComboBox>("ComboBox1");
        QVERIFY(key->isEditable());
        QCOMPARE(key->count(), 6);
        QCOMPARE(key->currentIndex(), 5);
        QVERIFY(key->itemText(0).endsWith("    // Default Key"));
        QCOMPARE(key->currentText(), key->itemText(5));
        QCOMPARE(Find<QComboBox>("ComboBox2")->count(), 7);
        QCOMPARE(Find<QComboBox>("ComboBox2")->currentText(), QString("Эмуляция DS1990"));
        QCOMPARE(Find<QComboBox>("ComboBox3")->count(), 6);
        QCOMPARE(Find<QComboBox>("ComboBox3")->currentIndex(), 0);

        const struct {
            const char* Name;
            int Minimum, Maximum, Value;
            bool Enabled;
        } spins[] = {{"CSpinEdit1", 0, 255, 8, true},
                     {"CSpinEdit2", 7, 64, 24, false},
                     {"CSpinEdit3", INT_MIN, INT_MAX, 0, true},
                     {"CSpinEdit4", 0, 65535, 0, true},
                     {"CSpinEdit8", 0, 65535, 0, false},
                     {"CSpinEdit9", 0, 65535, 0, false},
                     {"CSpinEdit10", 0, 7, 0, true}};
        for (const auto& s : spins) {
            auto* spin = Find<QSpinBox>(s.Name);
            QCOMPARE(spin->minimum(), s.Minimum);
            QCOMPARE(spin->maximum(), s.Maximum);
            QCOMPARE(spin->value(), s.Value);
            QVERIFY2(spin->isEnabled() == s.Enabled, s.Name);
        }
        QVERIFY(Find<QCheckBox>("CheckBox1")->isChecked());
        QVERIFY(Find<QCheckBox>("CheckBox5")->isChecked());
        QVERIFY(!Find<QCheckBox>("CheckBox4")->isChecked());
        QVERIFY(Find<QRadioButton>("RadioButton1")->isChecked());
        QVERIFY(Find("Label2")->isHidden());
        QVERIFY(Find("Button12")->isHidden());
        QCOMPARE(Find<QPlainTextEdit>("Memo1")->toPlainText(), QString("Memo1"));
        QCOMPARE(Find<QLineEdit>("Edit1")->text(), QString("00.00.00.00.00.00.00.00"));
        QCOMPARE(Find("Edit1")->toolTip(), QString("8 байт, 16 цифр, шестнадцатиричный формат"));
        QCOMPARE(Find("CSpinEdit2")->toolTip(), QString("Без четности"));
        QCOMPARE(Find("Button9")->toolTip(),
                 QString("Указывайте текущий Ключ Системы считывателя! По умолчанию для нового "
                         "считывателя FFFFFFFFFFFF."));
        QCOMPARE(Find<QPushButton>("Button20")->text(), QString("Записать UID "));
        QCOMPARE(Find<QLabel>("StatusPanel0")->width(), 180);
        QCOMPARE(Find<QLabel>("StatusPanel1")->width(), 140);
        QVERIFY(!Find<QStatusBar>("Status")->isSizeGripEnabled());
    }

    void everyTextFits() {
        Open().show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        auto* tabs = Find<QTabWidget>("PageControl1");
        for (int i = 0; i < tabs->count(); ++i) {
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            for (QWidget* widget : tabs->widget(i)->findChildren<QWidget*>()) {
                if (!widget->isVisible()) continue;
                if (!qobject_cast<QAbstractButton*>(widget) && !qobject_cast<QLabel*>(widget) &&
                    !qobject_cast<QGroupBox*>(widget))
                    continue;
                const QString what =
                    widget->objectName() + " " + widget->metaObject()->className() +
                    QString(" %1 < %2").arg(widget->width()).arg(widget->minimumSizeHint().width());
                QVERIFY2(widget->width() >= widget->minimumSizeHint().width(), qPrintable(what));
                const QRect inWindow(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
                QVERIFY2(window_->rect().contains(inWindow), qPrintable(what));
            }
        }
        // A whole key text shows in the key list.
        QLineEdit* key = Find<QComboBox>("ComboBox1")->lineEdit();
        const QString keyText = key->text().section("    ", 0, 0);
        QVERIFY(key->fontMetrics().horizontalAdvance(keyText) < key->width());
    }

    void helpPageComesFromBesideTheExecutable() {
        WriteHelp(
            "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0 Arial;}}{\\b \\'cf\\'ee\\'ec\\'ee\\'f9\\'fc}"
            "\\par second line\\par}");
        QTemporaryDir elsewhere;
        QFile decoy(elsewhere.filePath("HELP.rtf"));
        QVERIFY(decoy.open(QIODevice::WriteOnly));
        decoy.write("{\\rtf1 decoy}");
        decoy.close();
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(elsewhere.path()));
        Open();
        QDir::setCurrent(previous);

        auto* help = Find<QTextEdit>("RichEdit1");
        QCOMPARE(help->toPlainText(), QString("Помощь\nsecond line"));
        QVERIFY(help->document()->begin().begin().fragment().charFormat().font().bold());
        QVERIFY(!help->document()->isModified());
        QVERIFY(help->isReadOnly());
        QCOMPARE(help->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }

    void missingOrBrokenHelpShowsNotFound() {
        for (const QByteArray& content : {QByteArray(), QByteArray("not rtf at all")}) {
            if (!content.isNull()) WriteHelp(content);
            QTemporaryDir elsewhere;
            QFile decoy(elsewhere.filePath("HELP.rtf"));
            QVERIFY(decoy.open(QIODevice::WriteOnly));
            decoy.write("{\\rtf1 decoy}");
            decoy.close();
            const QString previous = QDir::currentPath();
            QVERIFY(QDir::setCurrent(elsewhere.path()));
            Open();
            QDir::setCurrent(previous);
            QCOMPARE(Find<QTextEdit>("RichEdit1")->toPlainText(), QString("Not found HELP.rtf"));
            QVERIFY(QApplication::topLevelWidgets().size() >= 1);
            QVERIFY(!QApplication::activeModalWidget());
        }
    }

    void keyListTakesOnlyHexText() {
        Open();
        QLineEdit* edit = Find<QComboBox>("ComboBox1")->lineEdit();
        edit->clear();
        TypeInto(edit, "a");
        QCOMPARE(edit->text(), QString("A"));
        for (const char* dropped : {"g", "/", ",", "ж", "\x16", "\t"}) TypeInto(edit, dropped);
        QCOMPARE(edit->text(), QString("A"));
        for (const char* kept : {"0", "f", ".", "-", " ", "9"}) TypeInto(edit, kept);
        QCOMPARE(edit->text(), QString("A0F.- 9"));
        TypeInto(edit, "\b", Qt::Key_Backspace);
        QCOMPARE(edit->text(), QString("A0F.- "));
        // Text set by the program is not filtered.
        Find<QComboBox>("ComboBox1")->setCurrentIndex(0);
        QVERIFY(edit->text().endsWith("// Default Key"));
    }

    void writtenValuesRunNoHandlersButTheOperatorsDo() {
        Open().show();
        tessel::FormValues form = window_->ReadForm();
        form.WorkingBlock = 7;  // a sector trailer
        form.NumberModeIndex = 3;
        form.Facility = -5;
        form.Code = 70000;  // clamped
        form.EnabledCells[6] = true;
        form.ChecksumText = "1FE0";
        window_->WriteForm(form);
        QVERIFY(Find("Label2")->isHidden());
        QVERIFY(Find("Button15")->isEnabled());
        const tessel::FormValues back = window_->ReadForm();
        QCOMPARE(back.WorkingBlock, 7);
        QCOMPARE(back.NumberModeIndex, 3);
        QCOMPARE(back.Facility, -5);
        QCOMPARE(back.Code, 65535);
        QVERIFY(back.EnabledCells[6] && !back.EnabledCells[5]);
        QCOMPARE(back.ChecksumText, std::string("1FE0"));
        QCOMPARE(back.KeyText, form.KeyText);

        Find<QSpinBox>("CSpinEdit1")->setValue(3);  // what the operator's typing does
        QVERIFY(!Find("Label2")->isHidden());
        Find<QSpinBox>("CSpinEdit1")->setValue(4);
        QVERIFY(Find("Label2")->isHidden());

        Find<QRadioButton>("RadioButton2")->click();
        QVERIFY(Find("CSpinEdit2")->isEnabled());
        QVERIFY(!Find("ComboBox2")->isEnabled());
    }

    void lockHoldsForTheRestOfTheRun() {
        Open().show();
        QTest::mouseClick(Find("Button4"), Qt::LeftButton);
        auto* tabs = Find<QTabWidget>("PageControl1");
        QVERIFY(!tabs->isTabVisible(tabs->indexOf(Find("TabSheet5"))));
        for (const char* name : {"GroupBox4", "GroupBox5", "GroupBox6", "GroupBox8"}) {
            QVERIFY2(Find(name)->isHidden(), name);
            QVERIFY2(!Find(name)->isEnabled(), name);
        }
        const char* frozen[] = {"CSpinEdit3", "CSpinEdit4", "Edit1",  "CheckBox1",
                                "Button1",    "Button4",    "Button6"};
        for (const char* name : frozen) QVERIFY2(!Find(name)->isEnabled(), name);
        // A change of tab reads the settings tab, whose number mode enables these fields.
        tabs->setCurrentIndex(0);
        tabs->setCurrentIndex(1);
        for (const char* name : {"CSpinEdit3", "CSpinEdit4", "Edit1", "CheckBox1"})
            QVERIFY2(!Find(name)->isEnabled(), name);
        QVERIFY(Find("Button15")->isEnabled());
        QVERIFY(Find("Button3")->isEnabled());
    }

    void reportAndProgressShowAtOnce() {
        Open();
        window_->SetReportText("== Searching... ==");
        window_->AppendReportLine("== No card ==");
        QCOMPARE(Find<QPlainTextEdit>("Memo1")->toPlainText(),
                 QString("== Searching... ==\n== No card =="));
        auto* progress = Find<QProgressBar>("Progress");
        window_->ShowProgress(3, 40);
        QVERIFY(!progress->isHidden());
        QCOMPARE(progress->value(), 3);
        QCOMPARE(progress->maximum(), 40);
        window_->ShowProgress(0, 0);
        QVERIFY(progress->isHidden());
        window_->SetCardStatus("Clean card");
        QCOMPARE(Find<QLabel>("StatusPanel1")->text(), QString("Clean card"));
    }

    // The work holds the thread: what the operator sees must be painted there and then, with no
    // event loop turning in between.
    void longWorkIsPaintedStepByStep() {
        Open().show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        auto* tabs = Find<QTabWidget>("PageControl1");
        auto* progress = Find<QProgressBar>("Progress");
        auto* memo = Find<QPlainTextEdit>("Memo1");
        PaintRecorder progressPaints(progress, [progress] { return progress->value(); });
        PaintRecorder memoPaints(memo->viewport(), [memo] { return memo->blockCount(); });

        reader_->PutLevel3Card(tessel::AesKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        tabs->setCurrentWidget(Find("TabSheet3"));
        QCoreApplication::processEvents();
        progressPaints.Painted.clear();
        memoPaints.Painted.clear();
        Find<QPushButton>("Button7")->click();
        // Every sector's step, and the memo at every length from the card's line to the end.
        QCOMPARE(progressPaints.Painted, Range(1, 40));
        const std::set<int> lines = Range(2, 43);
        QVERIFY(std::includes(memoPaints.Painted.begin(), memoPaints.Painted.end(), lines.begin(),
                              lines.end()));
        QVERIFY(progress->isHidden());

        reader_->PutFreshCard();
        tabs->setCurrentWidget(Find("TabSheet0"));
        QCoreApplication::processEvents();
        progressPaints.Painted.clear();
        bool progressShownWithTheOutcome = true;
        QTimer answer;  // presses OK on the outcome, whenever the box comes up
        answer.setInterval(0);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            answer.stop();
            progressShownWithTheOutcome = !progress->isHidden();
            box->button(QMessageBox::Ok)->click();
        });
        answer.start();
        Find<QPushButton>("Button8")->click();
        QCOMPARE(progressPaints.Painted, Range(1, progress->maximum()));
        QVERIFY(!progressShownWithTheOutcome);
    }

    // The issuing buttons reach the card: a working card, a programming card made from it, and
    // the programming card removed after the two questions (Cancel first, then OK twice).
    void issuingButtonsWorkOnTheCard() {
        Open();
        const tessel::AesKey transport = tessel::kTransportKey;
        reader_->PutLevel3Card(transport);
        auto* status = Find<QLabel>("StatusPanel1");

        Find<QSpinBox>("CSpinEdit3")->setValue(12);
        Find<QSpinBox>("CSpinEdit4")->setValue(345);
        {
            BoxAnswerer boxes;
            Find<QPushButton>("Button15")->click();
            QCOMPARE(boxes.Texts, QStringList{"OK"});
        }
        const auto& memory = [&]() -> const tessel::vreader::CardMemory& {
            return reader_->CardInField();
        };
        QCOMPARE(Hex(memory().Blocks[8], 8), QString("00 00 00 0C 01 59 00 00"));
        QCOMPARE(memory().Keys.at(0x4005), tessel::kAlternativeCheckKey);
        QCOMPARE(status->text(), QString("Рабочая карта 12:345"));
        QCOMPARE(Find<QSpinBox>("CSpinEdit4")->value(), 346);
        QCOMPARE(Find<QSpinBox>("CSpinEdit9")->value(), 1);

        {
            BoxAnswerer boxes;
            Find<QPushButton>("Button14")->click();
            QCOMPARE(boxes.Texts, QStringList{"OK"});
        }
        QCOMPARE(status->text(), QString("Programming card"));
        QCOMPARE(memory().Keys.at(0x4003), tessel::kDefaultProgrammingKey);
        QCOMPARE(memory().Blocks[5], tessel::kAlternativeCheckKey);
        const auto programmed = memory();

        const QStringList questions = {
            "!!! Это карта программирования !!!  Вы уверены?",
            "!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?"};
        {
            BoxAnswerer boxes({QMessageBox::Ok, QMessageBox::Cancel});
            Find<QPushButton>("Button3")->click();
            QCOMPARE(boxes.Texts, questions);
        }
        QVERIFY(memory() == programmed);
        {
            BoxAnswerer boxes({QMessageBox::Ok, QMessageBox::Ok});
            Find<QPushButton>("Button3")->click();
            QCOMPARE(boxes.Texts, questions + QStringList{"OK"});
        }
        for (int block : {4, 5, 6}) QCOMPARE(memory().Blocks[block], tessel::vreader::Block{});
        QCOMPARE(memory().Keys.at(0x4002), transport);
        QCOMPARE(memory().Keys.at(0x4003), transport);
        // The working card in its own sector is untouched by the removal of the programming part.
        QCOMPARE(status->text(), QString("Рабочая карта 12:345"));
    }

    void codeContinuesAfterTheRegister() {
        auto& cards = WithRegister();
        for (const auto& [facility, code] : {std::pair{0, 499}, std::pair{12, 77}}) {
            tessel::CardEntry entry;
            entry.Kind = tessel::kRecordWorkingCard;
            entry.Uid = "04.00." + std::to_string(code);
            entry.Facility = facility;
            entry.Code = code;
            cards.ConfirmCode(cards.ReserveCode(entry).Id);
        }
        Open();
        auto* code = Find<QSpinBox>("CSpinEdit4");
        QCOMPARE(code->value(), 500);
        Find<QSpinBox>("CSpinEdit3")->setValue(12);
        QCOMPARE(code->value(), 78);
        // A facility without records keeps the code the operator sees.
        Find<QSpinBox>("CSpinEdit3")->setValue(13);
        QCOMPARE(code->value(), 78);

        // An empty register leaves the form's start value.
        WithRegister();
        Open();
        QCOMPARE(Find<QSpinBox>("CSpinEdit4")->value(), 0);
    }

    void uidCardKeepsTheIncrementTick() {
        WithRegister();
        Open();
        Find<QSpinBox>("CSpinEdit4")->setValue(100);
        PutCleanCard(1);
        {
            BoxAnswerer boxes;
            Find<QPushButton>("Button20")->click();
            QVERIFY(boxes.Texts.isEmpty());
        }
        QVERIFY(Find<QCheckBox>("CheckBox1")->isChecked());
        for (int card = 2; card <= 3; ++card) {
            PutCleanCard(static_cast<uint8_t>(card));
            BoxAnswerer boxes;
            Find<QPushButton>("Button15")->click();
            QCOMPARE(boxes.Texts, QStringList{"OK"});
        }
        QCOMPARE(Find<QSpinBox>("CSpinEdit4")->value(), 102);
        QVERIFY(register_->Holder(0, 100));
        QVERIFY(register_->Holder(0, 101));
    }

    void journalShowsFiltersExportsAndFollowsTheLock() {
        WithRegister();
        Open().show();
        Find<QSpinBox>("CSpinEdit3")->setValue(12);
        Find<QSpinBox>("CSpinEdit4")->setValue(345);
        for (uint8_t card : {1, 2}) {
            PutCleanCard(card);
            BoxAnswerer boxes;
            Find<QPushButton>("Button15")->click();
        }
        {
            BoxAnswerer boxes;
            Find<QPushButton>("Button3")->click();  // removes card 2
            QCOMPARE(boxes.Texts, QStringList{"OK"});
        }
        auto* tabs = Find<QTabWidget>("PageControl1");
        tabs->setCurrentWidget(Find("JournalTab"));
        auto* table = Find<QTableWidget>("JournalTable");
        QCOMPARE(table->rowCount(), 3);
        QCOMPARE(table->item(0, 1)->text(), QString("удаление"));
        QCOMPARE(table->item(1, 2)->text(), QString("04.22.33.44.55.66.02"));
        QCOMPARE(table->item(1, 4)->text(), QString("346"));
        QVERIFY(!table->item(1, 9)->text().isEmpty());  // removed
        QCOMPARE(table->item(2, 4)->text(), QString("345"));
        QCOMPARE(table->item(2, 8)->text(), QString("да"));  // holds its code

        const struct {
            const char* Uid;
            const char* Facility;
            const char* Code;
            int Kind;  // item of the kind list
            int Rows;
        } filters[] = {
            {"66.01", "", "", 0, 1}, {"", "12", "", 0, 2}, {"", "", "346", 0, 1},
            {"", "13", "", 0, 0},    {"", "", "", 1, 2},   {"", "", "", 6, 1},
        };
        for (const auto& f : filters) {
            Find<QLineEdit>("JournalUid")->setText(f.Uid);
            Find<QLineEdit>("JournalFacility")->setText(f.Facility);
            Find<QLineEdit>("JournalCode")->setText(f.Code);
            Find<QComboBox>("JournalKind")->setCurrentIndex(f.Kind);
            Find<QPushButton>("JournalShow")->click();
            QVERIFY2(table->rowCount() == f.Rows, f.Uid);
        }

        Find<QLineEdit>("JournalUid")->clear();
        Find<QLineEdit>("JournalFacility")->clear();
        Find<QLineEdit>("JournalCode")->clear();
        Find<QComboBox>("JournalKind")->setCurrentIndex(1);
        QTemporaryDir dir;
        const QString path = dir.filePath("journal.csv");
        auto* journal = Find<RegisterJournal>("JournalTab");
        QVERIFY(journal->ExportCsv(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n");
        QCOMPARE(lines.size(), 4);  // header, two cards, and the end of the last line
        QVERIFY(lines[0].startsWith("Время (UTC),Вид,UID,Фасилити,Код,"));
        QVERIFY(lines[1].contains(",рабочая карта,04.22.33.44.55.66.02,12,346,"));
        QVERIFY(lines[2].contains(",рабочая карта,04.22.33.44.55.66.01,12,345,"));
        QCOMPARE(lines[3], QString());

        // The lost-card mark frees a code; the lock leaves the journal to look at only.
        auto* markLost = Find<QPushButton>("JournalMarkLost");
        QVERIFY(markLost->isEnabled());
        tabs->setCurrentIndex(1);
        QTest::mouseClick(Find("Button4"), Qt::LeftButton);
        QVERIFY(!markLost->isEnabled());
        QVERIFY(Find("JournalExport")->isEnabled());
        QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    }

    void batchIssuesEachCleanCardPutOnTheReader() {
        WithRegister();
        Open().show();
        Find<QSpinBox>("CSpinEdit4")->setValue(700);
        auto* batch = Find<QCheckBox>("BatchIssue");
        auto* tally = Find<QLabel>("BatchTally");
        auto* report = Find<QLabel>("StatusPanel2");
        QCOMPARE(batch->text(), QString("Серийная выдача"));
        BoxAnswerer boxes;
        reader_->RemoveCard();
        batch->setChecked(true);
        QCOMPARE(tally->text(), QString("Выдано: 0, последний код: -"));

        PutCleanCard(1);
        QTRY_COMPARE(tally->text(), QString("Выдано: 1, последний код: 700"));
        QCOMPARE(report->text(), QString("Карта 04.22.33.44.55.66.01 выдана с кодом 700"));
        // The same card left on the reader is not issued again, and the reader is asked only
        // at the poll rate (release, detect, activate) while nothing happens.
        reader_->Reader.ResetCounters();
        QTest::qWait(3 * BatchIssuer::kPollMs);
        QCOMPARE(tally->text(), QString("Выдано: 1, последний код: 700"));
        QVERIFY2(reader_->Reader.FramesReceived() <= 3 * 4,
                 QByteArray::number(reader_->Reader.FramesReceived()));

        // An issued card put back, or any card that is not clean, is left as it is.
        const auto issued = reader_->CardInField();
        reader_->RemoveCard();
        QTest::qWait(2 * BatchIssuer::kPollMs);
        reader_->PutCard(issued);
        QTRY_COMPARE(report->text(), QString("Карта 04.22.33.44.55.66.01 не чистая и не тронута"));
        QVERIFY(reader_->CardInField() == issued);

        reader_->Reader.ResetCounters();
        PutCleanCard(2);
        QTRY_COMPARE(tally->text(), QString("Выдано: 2, последний код: 701"));
        const uint32_t wholeCard = reader_->Reader.CardCommands();
        QCOMPARE(Find<QSpinBox>("CSpinEdit4")->value(), 702);
        QCOMPARE(register_->Holder(0, 701)->Uid, std::string("04.22.33.44.55.66.02"));
        QVERIFY(boxes.Texts.isEmpty());

        // The first failure stops the batch with its usual message: card 3 leaves just before
        // its working block is written, which comes before the closing identification.
        reader_->Reader.ResetCounters();
        Find<QPushButton>("Button2")->click();
        const uint32_t closingIdentification = reader_->Reader.CardCommands();
        reader_->Reader.ResetCounters();
        PutCleanCard(3);
        reader_->Reader.CardLeavesBeforeCardCommand(wholeCard - closingIdentification);
        QTRY_VERIFY(!batch->isChecked());
        QCOMPARE(boxes.Texts, QStringList{"Ошибка записи"});
        QCOMPARE(report->text(), QString("Серийная выдача остановлена"));
        QCOMPARE(tally->text(), QString("Выдано: 2, последний код: 701"));
        QVERIFY(!register_->Holder(0, 702));
    }

    void messageBoxesAnswerWithTheButtonPressed() {
        Open();
        const struct {
            tessel::MessageIcon Icon;
            tessel::MessageButtons Buttons;
            QMessageBox::StandardButton Press;
            QMessageBox::Icon ShownIcon;
            tessel::MessageAnswer Answer;
        } cases[] = {
            {tessel::MessageIcon::Warning, tessel::MessageButtons::OkCancel, QMessageBox::Cancel,
             QMessageBox::Warning, tessel::MessageAnswer::Cancel},
            {tessel::MessageIcon::Warning, tessel::MessageButtons::OkCancel, QMessageBox::Ok,
             QMessageBox::Warning, tessel::MessageAnswer::Ok},
            {tessel::MessageIcon::Error, tessel::MessageButtons::Ok, QMessageBox::Ok,
             QMessageBox::Critical, tessel::MessageAnswer::Ok},
            {tessel::MessageIcon::Information, tessel::MessageButtons::Ok, QMessageBox::Ok,
             QMessageBox::Information, tessel::MessageAnswer::Ok},
        };
        for (const auto& c : cases) {
            QMessageBox::Icon shown = QMessageBox::NoIcon;
            QString text;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                shown = box->icon();
                text = box->text();
                box->button(c.Press)->click();
            });
            QCOMPARE(window_->ShowMessage("Вы уверены?", c.Icon, c.Buttons), c.Answer);
            QCOMPARE(shown, c.ShownIcon);
            QCOMPARE(text, QString("Вы уверены?"));
        }
    }

    void closingLetsTheLinkSendItsClosingCommand() {
        CommandTrace trace;
        reader_->Reader.SetTrace(&trace);
        Open().show();
        window_->mnQuitClick();
        QVERIFY(!window_->isVisible());
        window_.reset();
        QVERIFY(reader_->Link.Window == nullptr);
        reader_.reset();  // the link's destructor runs, as at program exit
        QVERIFY(!trace.Commands.empty());
        QCOMPARE(trace.Commands.front(), uint8_t{0x00});
        QCOMPARE(trace.Commands.back(), uint8_t{0x03});
    }
};

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
