#include "app/MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <memory>

#include "app/BatchIssuer.h"
#include "app/CodeFollower.h"
#include "app/CompactTabStyle.h"
#include "app/ElidedLabel.h"
#include "app/HelpDocument.h"
#include "app/JournalSource.h"
#include "app/KeyTextFilter.h"
#include "app/LongMessageBox.h"
#include "app/OnOwnerThread.h"
#include "app/OperationRunner.h"
#include "app/OperationTexts.h"
#include "app/RegisterJournal.h"
#include "app/RegisterPanel.h"
#include "app/RegisterThread.h"
#include "app/TrafficLogView.h"
#include "issue/CardRecording.h"
#include "issue/FormDefaults.h"
#include "issue/IssuingOperations.h"
#include "issue/OperationGuards.h"
#include "issue/SectorKeyReport.h"
#include "issue/SettingsTab.h"
#include "link/ExecuteCommand.h"
#include "link/PortProblems.h"
#include "perso/Personalisation.h"
#include "station/KnownKeys.h"

namespace {

constexpr int kClientWidth = 567;
constexpr int kClientHeight = 563;
// The largest size at which every caption of the fixed-size window fits.
constexpr int kFontPixels = 12;
constexpr int kLogHeight = 250;
constexpr int kPanel1Width = 140;
constexpr int kProgressWidth = 120;
// How long a closing window waits for the operation to stop at its next frame before the link
// is told that the program is ending; and how often it repeats the cancel meanwhile.
constexpr int kCloseGraceMs = 1000;
constexpr int kCloseTickMs = 50;
// A wait for the register this long is no longer a passing one: Cancel is offered.
constexpr int kOfferRegisterCancelMs = 300;
// An operation that ends sooner leaves the controls as they are.
constexpr int kShowRunningAfterMs = 100;

const char* const kNotFoundHelp = "Not found HELP.rtf";

template <class W>
W* Named(W* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QSpinBox* SpinEdit(const char* name, int minimum, int maximum) {
    auto* spin = Named(new QSpinBox, name);
    spin->setRange(minimum, maximum);
    spin->setValue(0);
    return spin;
}

QPushButton* Button(const char* name, const QString& caption) {
    return Named(new QPushButton(caption), name);
}

QCheckBox* CheckBox(const char* name, const QString& caption) {
    return Named(new QCheckBox(caption), name);
}

QGroupBox* Group(const char* name, const QString& title) {
    return Named(new QGroupBox(title), name);
}

// A field's caption: the label a screen reader names the field by, and the field's focus target.
QLabel* Caption(const QString& text, QWidget* field) {
    auto* label = new QLabel(text);
    label->setBuddy(field);
    QString name = text;
    if (name.endsWith(QLatin1Char(':'))) name.chop(1);
    field->setAccessibleName(name);
    return label;
}

// The widest text panel 1 must show whole: a working card's facility and code at their widest.
QString WidestWorkingCardText(const QFontMetrics& metrics) {
    QString widest;
    for (char digit = '0'; digit <= '9'; ++digit) {
        const QString text = TranslateOperationText("Рабочая карта " + std::string(3, digit) + ":" +
                                                    std::string(5, digit));
        if (metrics.horizontalAdvance(text) > metrics.horizontalAdvance(widest)) widest = text;
    }
    return widest;
}

// Whether the widget's own flag is set, whatever its parents are.
bool OwnEnabled(const QWidget* widget) {
    return widget->isEnabledTo(widget->parentWidget());
}

QString Text(const std::string& utf8) {
    return QString::fromStdString(utf8);
}

}  // namespace

MainWindow::MainWindow(tessel::ReaderLink& link, const tessel::AppSettings& settings,
                       RegisterThread* cardRegister, QWidget* parent)
    : QMainWindow(parent),
      link_(link),
      register_(cardRegister),
      station_{channel_, *this, settings.ProgrammingKey, {}, register_, settings.KeyProblem},
      runner_(new OperationRunner(this)) {
    setObjectName("MainWindow");
    setWindowTitle("TESSEL v3.0");
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    QFont windowFont = font();
    windowFont.setPixelSize(kFontPixels);
    setFont(windowFont);

    Panel2 = Named(new QWidget, "Panel2");
    PageControl1 = Named(new QTabWidget, "PageControl1");
    auto* panelLayout = new QVBoxLayout(Panel2);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    panelLayout->addWidget(PageControl1);
    setCentralWidget(Panel2);

    BuildTabSheet0();
    BuildTabSheet1();
    BuildTabSheet5();
    BuildTabSheet3();
    BuildTabSheet2();
    BuildJournalTab();
    BuildStatusBar();
    for (const char* name : {"GroupBox2", "GroupBox3", "GroupBox7", "GroupBox9"})
        operationControls_.append(findChild<QGroupBox*>(name));
    operationControls_.append({Button8, Button12, Button7});
    batch_ = new BatchIssuer(station_, *runner_, BatchIssue, BatchTally, StatusPanel2, this);

    for (const std::string& preset : tessel::KeyPresetTexts()) ComboBox1->addItem(Text(preset));
    ComboBox1->setCurrentIndex(ComboBox1->count() - 1);
    WriteForm(tessel::StartFormValues());
    StartOnSettingsWorkKey(settings);
    PageControl1->setCurrentWidget(TabSheet1);

    setFixedSize(kClientWidth, kClientHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());

    ConnectHandlers();
    ConnectRegister();
    LoadHelpPage();
    link_.Window = this;
    // Before the window shows and before any operation: the search holds this thread alone.
    tessel::FindReader(link_);
    // At start the start-up report tells the port problems; the tooltip keeps them.
    UpdateStatusToolTip(tessel::PortProblemLines(link_));

    closeTimer_.setInterval(kCloseTickMs);
    connect(&closeTimer_, &QTimer::timeout, this, &MainWindow::PressOperationToEnd);
    showRunningTimer_.setSingleShot(true);
    showRunningTimer_.setInterval(kShowRunningAfterMs);
    connect(&showRunningTimer_, &QTimer::timeout, this,
            [this] { ShowOperationRunning(true, runningCancellable_); });
    connect(runner_, &OperationRunner::Idle, this, [this] {
        if (closing_) close();
    });
}

MainWindow::~MainWindow() {
    // Normally the window has closed after its operation; a window destroyed without closing
    // ends the operation first, since the operation calls into it.
    closing_ = true;
    BatchIssue->setChecked(false);
    link_.CancelOperation();
    if (register_) register_->CancelWaits();
    if (!runner_->WaitUntilIdle(kCloseGraceMs)) {
        link_.RequestStop();
        runner_->WaitUntilIdle(INT_MAX);
    }
    if (link_.Window == static_cast<tessel::LinkWindow*>(this)) link_.Window = nullptr;
}

void MainWindow::BuildTabSheet0() {
    TabSheet0 = Named(new QWidget, "TabSheet0");
    auto* group = Group("GroupBox1", tr(" Перевод карт из транспортной в рабочую конфигурацию "));
    Button8 = Button("Button8", tr("Перевести карту в рабочую конфигурацию"));
    Button12 = Button("Button12", "Button12");
    Button12->setVisible(false);
    Memo2 = Named(new TrafficLogView, "Memo2");
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setFixedHeight(kLogHeight);
    Memo2->AppendLine(tr("Карты Mifare Plus поставляются в специальной конфигурации"));

    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Button8, 0, Qt::AlignLeft);
    layout->addWidget(Button12, 0, Qt::AlignLeft);
    layout->addStretch(1);
    layout->addWidget(Memo2);
    auto* tabLayout = new QVBoxLayout(TabSheet0);
    tabLayout->addWidget(group);
    PageControl1->addTab(TabSheet0, tr("Инициализация карт"));
}

void MainWindow::BuildTabSheet1() {
    TabSheet1 = Named(new QWidget, "TabSheet1");

    auto* create = Group("GroupBox2", tr("Создание рабочих карт"));
    CSpinEdit3 = SpinEdit("CSpinEdit3", INT_MIN, INT_MAX);
    // The next code is looked up once the facility is typed in, not at every digit.
    CSpinEdit3->setKeyboardTracking(false);
    CSpinEdit4 = SpinEdit("CSpinEdit4", 0, 65535);
    Edit1 = Named(new QLineEdit, "Edit1");
    Edit1->setToolTip(tr("8 байт, 16 цифр, шестнадцатиричный формат"));
    CheckBox1 = CheckBox("CheckBox1", tr("Инкрементировать"));
    CSpinEdit9 = SpinEdit("CSpinEdit9", 0, 65535);
    CSpinEdit9->setEnabled(false);
    CSpinEdit9->setReadOnly(true);
    Button15 = Button("Button15", tr("Создать рабочую карту"));
    Button20 = Button("Button20", tr("Записать UID "));
    BatchIssue = CheckBox("BatchIssue", tr("Серийная выдача"));
    BatchTally = Named(new QLabel, "BatchTally");
    auto* createLayout = new QGridLayout(create);
    createLayout->addWidget(Caption(tr("Фасилити:"), CSpinEdit3), 0, 0);
    createLayout->addWidget(CSpinEdit3, 0, 1);
    createLayout->addWidget(Caption(tr("Код:"), CSpinEdit4), 0, 2);
    createLayout->addWidget(CSpinEdit4, 0, 3);
    createLayout->addWidget(Caption(tr("Маска:"), Edit1), 1, 0);
    createLayout->addWidget(Edit1, 1, 1, 1, 3);
    createLayout->addWidget(CheckBox1, 2, 1);
    createLayout->addWidget(Caption(tr("Счетчик:"), CSpinEdit9), 2, 2);
    createLayout->addWidget(CSpinEdit9, 2, 3);
    createLayout->addWidget(Button15, 3, 1);
    createLayout->addWidget(Button20, 3, 3);
    createLayout->addWidget(BatchIssue, 4, 1);
    createLayout->addWidget(BatchTally, 4, 2, 1, 2);

    auto* check = Group("GroupBox3", tr("Проверка рабочих карт"));
    CSpinEdit7 = SpinEdit("CSpinEdit7", INT_MIN, INT_MAX);
    CSpinEdit8 = SpinEdit("CSpinEdit8", 0, 65535);
    Edit2 = Named(new QLineEdit, "Edit2");
    for (QSpinBox* spin : {CSpinEdit7, CSpinEdit8}) spin->setReadOnly(true);
    Edit2->setReadOnly(true);
    for (QWidget* field : std::initializer_list<QWidget*>{CSpinEdit7, CSpinEdit8, Edit2})
        field->setEnabled(false);
    Button2 = Button("Button2", tr("Прочесть карту"));
    Button6 = Button("Button6", "^");
    auto* checkLayout = new QGridLayout(check);
    checkLayout->addWidget(Caption(tr("Фасилити:"), CSpinEdit7), 0, 0);
    checkLayout->addWidget(CSpinEdit7, 0, 1);
    checkLayout->addWidget(Caption(tr("Код:"), CSpinEdit8), 0, 2);
    checkLayout->addWidget(CSpinEdit8, 0, 3);
    checkLayout->addWidget(Caption(tr("Маска:"), Edit2), 1, 0);
    checkLayout->addWidget(Edit2, 1, 1, 1, 3);
    checkLayout->addWidget(Button2, 2, 1);
    checkLayout->addWidget(Button6, 2, 3);

    auto* removal = Group("GroupBox7", tr("Удаление карт из системы"));
    Button3 = Button("Button3", tr("Удалить карту из системы"));
    auto* removalLayout = new QVBoxLayout(removal);
    removalLayout->addWidget(Button3, 0, Qt::AlignLeft);

    auto* loading = Group("GroupBox9", "");
    Button1 = Button("Button1", tr("Загрузить настройки с карты программирования"));
    Button4 = Button("Button4", tr("X Запретить изменения X"));
    Label9 = Named(new QLabel, "Label9");
    auto* loadingLayout = new QGridLayout(loading);
    loadingLayout->addWidget(Button1, 0, 0);
    loadingLayout->addWidget(Label9, 0, 1);
    loadingLayout->addWidget(Button4, 1, 0, Qt::AlignLeft);

    auto* layout = new QVBoxLayout(TabSheet1);
    for (QGroupBox* group : {create, check, removal, loading}) layout->addWidget(group);
    layout->addStretch(1);
    PageControl1->addTab(TabSheet1, tr("Эмиссия"));
}

void MainWindow::BuildTabSheet5() {
    TabSheet5 = Named(new QWidget, "TabSheet5");

    auto* cells = Group("GroupBox10", "");
    CSpinEdit10 = SpinEdit("CSpinEdit10", 0, 7);
    auto* cellsLayout = new QGridLayout(cells);
    cellsLayout->addWidget(Caption(tr("Ячейка:"), CSpinEdit10), 0, 0);
    cellsLayout->addWidget(CSpinEdit10, 0, 1);
    cellsLayout->addWidget(new QLabel(tr("Включенные Ячейки:")), 0, 2);
    for (int cell = 1; cell <= 7; ++cell) {
        const QByteArray name = "CheckBox" + QByteArray::number(cell + 5);
        CellBoxes[cell - 1] = CheckBox(name.constData(), "");
        CellBoxes[cell - 1]->setAccessibleDescription(tr("Включенные Ячейки"));
        cellsLayout->addWidget(CellBoxes[cell - 1], 0, 2 + cell, Qt::AlignHCenter);
        cellsLayout->addWidget(Caption(QString::number(cell), CellBoxes[cell - 1]), 1, 2 + cell,
                               Qt::AlignHCenter);
    }
    CheckBox13 = CheckBox("CheckBox13", tr("Разрешить Mifare Standart"));
    cellsLayout->addWidget(CheckBox13, 1, 0, 1, 3);

    GroupBox8 = Group("GroupBox8", "");
    ComboBox1 = Named(new QComboBox, "ComboBox1");
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    // As wide as the group allows, not as wide as the longest preset with its comment.
    ComboBox1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBox1->setMinimumContentsLength(40);
    new KeyTextFilter(ComboBox1);
    CSpinEdit1 = SpinEdit("CSpinEdit1", 0, 255);
    Label2 = Named(new QLabel(tr("Запрещенное значение блока!!!")), "Label2");
    QFont warningFont = Label2->font();
    warningFont.setBold(true);
    Label2->setFont(warningFont);
    Label2->setStyleSheet("color: red;");
    Label2->setVisible(false);
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(Caption(tr("Ключ:"), ComboBox1));
    keyRow->addWidget(ComboBox1, 1);
    auto* blockRow = new QHBoxLayout;
    blockRow->addWidget(Caption(tr("Рабочий Блок карты:"), CSpinEdit1));
    blockRow->addWidget(CSpinEdit1);
    blockRow->addWidget(Label2);
    blockRow->addStretch(1);
    auto* keyLayout = new QVBoxLayout(GroupBox8);
    keyLayout->addLayout(keyRow);
    keyLayout->addLayout(blockRow);

    GroupBox6 = Group("GroupBox6", tr("Режим генерации номера карты"));
    ComboBox3 = Named(new QComboBox, "ComboBox3");
    ComboBox3->addItems({tr("Номер карты только из защищенной памяти."),
                         tr("UID как номер карты при успешной авторизации."),
                         tr("UID как номер карты при неудачной авторизации."),
                         tr("UID как номер карты (без авторизации)."),
                         tr("Специальный режим ТАЛВИР"), tr("Код не выдается")});
    ComboBox3->setAccessibleName(GroupBox6->title());
    auto* modeLayout = new QVBoxLayout(GroupBox6);
    modeLayout->addWidget(ComboBox3);

    GroupBox5 = Group("GroupBox5", tr("Формат интерфейса"));
    RadioButton1 = Named(new QRadioButton(tr("Стандартные форматы:")), "RadioButton1");
    ComboBox2 = Named(new QComboBox, "ComboBox2");
    ComboBox2->addItems({tr("Эмуляция DS1990"), "Wiegand 26", "Wiegand 37", "KSF (Wiegand 33)",
                         "Wiegand 40", "Wiegand 42", "Wiegand 34"});
    RadioButton2 = Named(new QRadioButton(tr("Wiegand, длина:")), "RadioButton2");
    CSpinEdit2 = SpinEdit("CSpinEdit2", 7, 64);
    CSpinEdit2->setToolTip(tr("Без четности"));
    CheckBox2 = CheckBox("CheckBox2", tr("+ Левая четность,"));
    CheckBox4 = CheckBox("CheckBox4", tr("инверт."));
    CheckBox3 = CheckBox("CheckBox3", tr("+ Правая четность,"));
    CheckBox5 = CheckBox("CheckBox5", tr("инверт."));
    // The radio buttons are the captions of the fields beside them.
    ComboBox2->setAccessibleName(tr("Стандартные форматы"));
    CSpinEdit2->setAccessibleName(tr("Wiegand, длина"));
    auto* formatLayout = new QGridLayout(GroupBox5);
    formatLayout->addWidget(RadioButton1, 0, 0);
    formatLayout->addWidget(ComboBox2, 0, 1, 1, 3);
    formatLayout->addWidget(RadioButton2, 1, 0);
    formatLayout->addWidget(CSpinEdit2, 1, 1);
    formatLayout->addWidget(CheckBox2, 1, 2);
    formatLayout->addWidget(CheckBox4, 1, 3);
    formatLayout->addWidget(CheckBox3, 2, 2);
    formatLayout->addWidget(CheckBox5, 2, 3);

    GroupBox4 = Group("GroupBox4", "");
    const QString readerHint =
        tr("Указывайте текущий Ключ Системы считывателя! По умолчанию для нового считывателя %1.")
            .arg(tessel::kNewReaderSystemKeyText);
    Button9 = Button("Button9", tr("Создать инициализационную карту для нового считывателя"));
    Button9->setToolTip(readerHint);
    Button5 = Button("Button5", tr("Создать инициализационную карту для Системного считывателя"));
    Button5->setToolTip(readerHint);
    Button14 = Button("Button14", tr("Создать карту программирования"));
    Button14->setToolTip(tr("Запись всех настроек на карту."));
    auto* buttonsLayout = new QVBoxLayout(GroupBox4);
    for (QPushButton* button : {Button9, Button5, Button14}) buttonsLayout->addWidget(button);

    auto* layout = new QVBoxLayout(TabSheet5);
    for (QGroupBox* group : {cells, GroupBox8, GroupBox6, GroupBox5, GroupBox4})
        layout->addWidget(group);
    layout->addStretch(1);
    PageControl1->addTab(TabSheet5, tr("Настройки"));
}

void MainWindow::BuildTabSheet3() {
    TabSheet3 = Named(new QWidget, "TabSheet3");
    auto* group = Group("GroupBox11", tr("Тест карты"));
    Button7 = Button("Button7", tr("Прочесть карту"));
    Memo1 = Named(new QPlainTextEdit("Memo1"), "Memo1");
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(Button7, 0, Qt::AlignLeft);
    layout->addWidget(Memo1, 1);
    auto* tabLayout = new QVBoxLayout(TabSheet3);
    tabLayout->addWidget(group);
    PageControl1->addTab(TabSheet3, tr("Тест карты"));
}

void MainWindow::BuildTabSheet2() {
    TabSheet2 = Named(new QWidget, "TabSheet2");
    RichEdit1 = Named(new QTextEdit, "RichEdit1");
    RichEdit1->setReadOnly(true);
    RichEdit1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    RichEdit1->setPlainText(kNotFoundHelp);
    auto* layout = new QVBoxLayout(TabSheet2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(RichEdit1);
    PageControl1->addTab(TabSheet2, tr("Помощь"));
}

void MainWindow::BuildJournalTab() {
    Journal = new RegisterJournal(JournalOnRegister());
    PageControl1->addTab(Journal, tr("Журнал"));
    // With the journal's tab the captions need a little more room than the window has.
    auto* tabStyle = new CompactTabStyle;
    tabStyle->setParent(PageControl1->tabBar());
    PageControl1->tabBar()->setStyle(tabStyle);
}

// The journal asks the register on its thread; each answer comes back here later.
JournalSource MainWindow::JournalOnRegister() {
    RegisterThread* cards = register_;
    struct Read {
        std::vector<tessel::RegisterRow> Rows;
        std::string Problem;
    };
    struct Mark {
        bool Taken = false;
        std::string Problem;
    };
    JournalSource source;
    source.ReadRows = [this, cards](const tessel::RegisterFilter& filter,
                                    JournalSource::RowsDone done) {
        if (!cards) return done({}, {});
        cards->Post<Read>(
            [filter](tessel::CardRegister& opened) {
                if (!opened.EnsureOpen()) return Read{{}, opened.Problem()};
                std::vector<tessel::RegisterRow> rows = opened.Rows(filter);
                // No rows is also how a failed read ends.
                std::string problem = rows.empty() ? opened.Problem() : std::string();
                return Read{std::move(rows), std::move(problem)};
            },
            this,
            [cards, done](std::optional<Read> read) {
                if (!read) return done({}, cards->NoAnswerReason());
                done(std::move(read->Rows), std::move(read->Problem));
            });
    };
    source.MarkLost = [this, cards](const std::string& uid, JournalSource::MarkDone done) {
        if (!cards) return done(false, {});
        cards->Post<Mark>(
            [uid](tessel::CardRegister& opened) {
                const bool taken = opened.EnsureOpen() && opened.MarkRemoved(uid, LostCardKinds());
                return Mark{taken, taken ? std::string() : opened.Problem()};
            },
            this,
            [cards, done](std::optional<Mark> mark) {
                if (!mark) return done(false, cards->NoAnswerReason());
                done(mark->Taken, std::move(mark->Problem));
            });
    };
    return source;
}

void MainWindow::BuildStatusBar() {
    Status = Named(new QStatusBar, "Status");
    Status->setSizeGripEnabled(false);
    StatusPanel0 = Named(new QLabel("None reader found"), "StatusPanel0");
    StatusPanel0->setFixedWidth(180);
    StatusPanel1 = Named(new ElidedLabel, "StatusPanel1");
    for (QLabel* panel : {StatusPanel0, static_cast<QLabel*>(StatusPanel1)})
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A working card's code always shows whole; longer texts are cut in the middle, never their
    // numbers, and the panel takes the room the progress display leaves.
    const int frame = 2 * StatusPanel1->frameWidth() + 2 * StatusPanel1->margin() + 4;
    StatusPanel1->setMinimumWidth(
        std::max(kPanel1Width, StatusPanel1->fontMetrics().horizontalAdvance(
                                   WidestWorkingCardText(StatusPanel1->fontMetrics())) +
                                   frame));
    // While the batch runs, its reports take two thirds of what panel 1 does not need; a UID too
    // long for that is cut in the middle, the code at the end stays.
    StatusPanel2 = Named(new ElidedLabel, "StatusPanel2");
    StatusPanel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    StatusPanel2->setVisible(false);
    Progress = Named(new QProgressBar, "Progress");
    Progress->setFixedWidth(kProgressWidth);
    Progress->setVisible(false);
    RegisterStatus = new RegisterPanel;
    RegisterStatus->setVisible(register_ != nullptr);
    // Offered while read-only work runs; in the status bar, so that no control moves for it.
    CancelButton = Button("CancelOperation", tr("Отмена"));
    CancelButton->setVisible(false);
    Status->addWidget(StatusPanel0);
    Status->addWidget(StatusPanel1, 1);
    Status->addWidget(StatusPanel2, 2);
    Status->addWidget(Progress);
    Status->addWidget(RegisterStatus, 1);
    Status->addWidget(CancelButton);
    setStatusBar(Status);
}

void MainWindow::ConnectHandlers() {
    const auto click = [this](QPushButton* button, void (MainWindow::*handler)()) {
        connect(button, &QPushButton::clicked, this, handler);
    };
    click(Button1, &MainWindow::LoadProgrammingCard);
    click(Button2, &MainWindow::ReadCard);
    click(Button3, &MainWindow::RemoveCard);
    click(Button4, &MainWindow::LockSettings);
    click(Button6, &MainWindow::CopyCheckedValuesUp);
    click(Button7, &MainWindow::TestCard);
    click(Button8, &MainWindow::PersonaliseToLevel3);
    click(Button12, &MainWindow::PersonaliseToLevel1);
    click(Button14, &MainWindow::MakeProgrammingCard);
    click(Button15, &MainWindow::CreateWorkingCard);
    click(Button20, &MainWindow::WriteUidCard);
    click(CancelButton, &MainWindow::CancelRunningOperation);
    for (QPushButton* button : {Button9, Button5})
        connect(button, &QPushButton::clicked, this,
                [this, button] { MakeInitialisationCard(button); });
    // Clicks only: a radio button checked by the program gets its handler run explicitly.
    for (QRadioButton* radio : {RadioButton1, RadioButton2})
        connect(radio, &QRadioButton::clicked, this, &MainWindow::OnFormatKindChanged);
    // The operator's choice only; a selection made by the program runs no handler.
    connect(ComboBox3, &QComboBox::activated, this, &MainWindow::OnNumberModeChanged);
    connect(CSpinEdit1, &QSpinBox::valueChanged, this, &MainWindow::OnWorkingBlockChanged);
    connect(CSpinEdit3, &QSpinBox::valueChanged, this, &MainWindow::OnFacilityChanged);
    connect(PageControl1, &QTabWidget::currentChanged, this, &MainWindow::OnTabChanged);
}

void MainWindow::LoadHelpPage() {
    QFile file(QCoreApplication::applicationDirPath() + "/HELP.rtf");
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray bytes = file.readAll();
    const auto document =
        tessel::ReadRtf(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    if (!document) return;
    FillTextDocument(*RichEdit1->document(), *document);
    RichEdit1->document()->setModified(false);
    RichEdit1->moveCursor(QTextCursor::Start);
}

void MainWindow::SetStatusText(const std::string& text) {
    // The search results are read here, on the thread that uses the link.
    TellOwnerThread(this, [this, text, problems = tessel::PortProblemLines(link_)] {
        StatusPanel0->setText(Text(text));
        UpdateStatusToolTip(problems);
    });
}

// Panel 0's tooltip: the device of the open port, or why no port could be used, and why the
// programming key is unavailable.
void MainWindow::UpdateStatusToolTip(const std::vector<std::string>& portProblems) {
    QStringList lines;
    if (!portPath_.empty()) lines.append(Text(portPath_));
    for (const std::string& line : portProblems) lines.append(Text(line));
    if (!station_.ProgrammingKeyProblem.empty())
        lines.append(Text("Programming key unavailable: " + station_.ProgrammingKeyProblem));
    if (const QString note = SettingsWorkKeyNote(); !note.isEmpty()) lines.append(note);
    StatusPanel0->setToolTip(lines.join(QLatin1Char('\n')));
}

void MainWindow::StartOnSettingsWorkKey(const tessel::AppSettings& settings) {
    station_.SettingsWorkKey = settings.WorkKey;
    station_.SettingsWorkKeyProblem = settings.WorkKeyProblem;
    WorkKeyNote = Named(new QLabel, "WorkKeyNote");
    WorkKeyNote->setWordWrap(true);
    // Under the key list it speaks of; two lines whatever it says, so that the controls below
    // stay where the operators know them.
    static_cast<QBoxLayout*>(GroupBox8->layout())->insertWidget(1, WorkKeyNote);
    WorkKeyNote->setFixedHeight(2 * WorkKeyNote->fontMetrics().lineSpacing());
    if (!settings.WorkKey && settings.WorkKeyProblem.empty()) {
        WorkKeyNote->setText(SettingsWorkKeyNote());
        return;
    }
    WorkKeyNote->setText(settings.WorkKey
                             ? tr("Рабочий ключ установки взят из файла настроек; его цифры не "
                                  "показываются.")
                             : tr("Рабочий ключ из файла настроек недоступен: операции с ним не "
                                  "выполняются, пока файл не исправлен."));
    WorkKeyNote->setToolTip(SettingsWorkKeyNote());
    // The key's digits never stand in the list: the entry's text is all the widget holds.
    ComboBox1->addItem(settings.WorkKey ? tr("•••• (ключ из настроек)")
                                        : tr("•••• (ключ из настроек недоступен)"));
    settingsKeyEntry_ = ComboBox1->count() - 1;
    const QSignalBlocker quiet(ComboBox1);
    ComboBox1->setCurrentIndex(settingsKeyEntry_);
}

QString MainWindow::SettingsWorkKeyNote() const {
    if (station_.SettingsWorkKey) return {};
    if (!station_.SettingsWorkKeyProblem.empty())
        return tr("Рабочий ключ из файла настроек недоступен: %1")
            .arg(Text(station_.SettingsWorkKeyProblem));
    return tr(
        "При запуске выбран опубликованный тестовый ключ: рабочий ключ установки задаётся "
        "записью [keys] work файла настроек.");
}

void MainWindow::TellPortProblems(const std::string& problems) {
    if (problems.empty() || closing_) return;
    const auto firstBreak = problems.find('\n');
    ShowLongMessage(this, QMessageBox::Critical, Text(problems.substr(0, firstBreak)),
                    Text(problems.substr(problems.find_first_not_of('\n', firstBreak))));
}

template <class Operation>
void MainWindow::RunCardOperation(Operation operation, Cancel cancel) {
    if (operationQueued_ || closing_) return;
    operationQueued_ = true;
    // Read where the link is used, after the operation.
    auto problems = std::make_shared<std::string>();
    const bool cancellable = cancel == Cancel::Offered;
    operationStarted_ = false;
    runningCancellable_ = cancellable;
    showRunningTimer_.start();
    runner_->Run(
        [this, operation, problems, cancellable] {
            // Cancel becomes clickable once this operation runs: a click while it still waits
            // behind other work would end that work instead.
            if (cancellable) {
                TellOwnerThread(this, [this] {
                    operationStarted_ = true;
                    CancelButton->setEnabled(cancelOffered_);
                });
            }
            operation();
            *problems = tessel::PortProblemsText(link_);
        },
        [this, problems] {
            operationQueued_ = false;
            showRunningTimer_.stop();
            ShowOperationRunning(false, false);
            // The first operation after start tells the port problems again.
            if (portProblemsRetold_) return;
            portProblemsRetold_ = true;
            TellPortProblems(*problems);
        });
}

// While an operation runs, nothing that starts another one or changes what it reads can be
// used; the tabs, the log and the journal stay. Shown only for an operation still running after
// a moment, as greying and restoring the controls repaints the whole tab twice; a second press
// meanwhile is turned away by the queued operation's guard.
void MainWindow::ShowOperationRunning(bool running, bool cancellable) {
    for (QWidget* control : operationControls_) control->setEnabled(!running);
    TabSheet5->setEnabled(!running && !locked_);
    cancelOffered_ = running && cancellable;
    CancelButton->setEnabled(cancelOffered_ && operationStarted_);
    CancelButton->setVisible(cancelOffered_);
}

// Ends the wait for the register, and work that reads only at its next frame.
void MainWindow::CancelRunningOperation() {
    if (register_) register_->CancelWaits();
    if (cancelOffered_) link_.CancelOperation();
    CancelButton->setEnabled(false);
}

void MainWindow::ConnectRegister() {
    if (!register_) return;
    follower_ = new CodeFollower(
        *register_, CSpinEdit3, CSpinEdit4, [this] { return OperationRunning(); }, this);
    connect(runner_, &OperationRunner::Idle, follower_, &CodeFollower::OperationEnded);
    connect(runner_, &OperationRunner::Idle, register_, &RegisterThread::ResumeCalls);
    connect(register_, &RegisterThread::StateChanged, this,
            [this] { RegisterStatus->Show(register_->State()); });
    RegisterStatus->Show(register_->State());
    registerWaitTimer_.setSingleShot(true);
    registerWaitTimer_.setInterval(kOfferRegisterCancelMs);
    connect(&registerWaitTimer_, &QTimer::timeout, this, [this] { OfferCancelForRegister(true); });
    connect(register_, &RegisterThread::Waiting, this, [this](bool waiting) {
        if (waiting) {
            registerWaitTimer_.start();
        } else {
            registerWaitTimer_.stop();
            OfferCancelForRegister(false);
        }
    });
    follower_->Propose();
}

// An operation that waits for the register can give up waiting, whatever it does with the card.
void MainWindow::OfferCancelForRegister(bool waiting) {
    if (cancelOffered_ || !OperationRunning()) return;
    CancelButton->setVisible(waiting);
    CancelButton->setEnabled(waiting);
}

// Whatever runs stops at its next frame; if it has not stopped by the end of the grace time
// the program is ending anyway, and the link stops waiting for replies.
void MainWindow::PressOperationToEnd() {
    if (!runner_->Busy()) {
        closeTimer_.stop();
        return;
    }
    link_.CancelOperation();
    if (register_) register_->CancelWaits();
    if (++closeTicks_ * kCloseTickMs >= kCloseGraceMs) link_.RequestStop();
}

void MainWindow::RunOnStation(const std::function<void()>& work) {
    // Idle, the work runs here and now, as the operator expects; otherwise after what runs.
    if (!runner_->Busy() && !BatchIssue->isChecked())
        work();
    else
        runner_->Run(work);
}

// From the operation thread the lines gather and go over in one call, so that a card's seventy
// lines wake the window a few times rather than seventy.
void MainWindow::AppendLog(const std::string& line) {
    if (QThread::currentThread() == thread()) {
        Memo2->AppendLine(Text(line));
        return;
    }
    bool flushQueued = false;
    {
        const std::lock_guard<std::mutex> lock(pendingLogMutex_);
        flushQueued = !pendingLog_.empty();
        pendingLog_.push_back(line);
    }
    if (!flushQueued) TellOwnerThread(this, [this] { ShowPendingLog(); });
}

void MainWindow::ShowPendingLog() {
    std::vector<std::string> lines;
    {
        const std::lock_guard<std::mutex> lock(pendingLogMutex_);
        lines.swap(pendingLog_);
    }
    for (const std::string& line : lines) Memo2->AppendLine(Text(line));
}

void MainWindow::SetPortPath(const std::string& path) {
    TellOwnerThread(this, [this, path, problems = tessel::PortProblemLines(link_)] {
        portPath_ = path;
        UpdateStatusToolTip(problems);
    });
}

tessel::MessageAnswer MainWindow::ShowMessage(const std::string& text, tessel::MessageIcon icon,
                                              tessel::MessageButtons buttons) {
    return AskOwnerThread(this, [&] {
        // After the window has closed (a signal ends the program) the operation runs out
        // unheard.
        if (closing_) return tessel::MessageAnswer::Cancel;
        QMessageBox::Icon boxIcon = QMessageBox::Information;
        if (icon == tessel::MessageIcon::Warning) boxIcon = QMessageBox::Warning;
        if (icon == tessel::MessageIcon::Error) boxIcon = QMessageBox::Critical;
        QMessageBox::StandardButtons boxButtons = QMessageBox::Ok;
        if (buttons == tessel::MessageButtons::OkCancel) boxButtons |= QMessageBox::Cancel;
        QMessageBox box(boxIcon, QGuiApplication::applicationDisplayName(),
                        TranslateOperationText(text), boxButtons, this);
        return box.exec() == QMessageBox::Ok ? tessel::MessageAnswer::Ok
                                             : tessel::MessageAnswer::Cancel;
    });
}

int MainWindow::AskChoice(const std::string& text, tessel::MessageIcon icon,
                          const std::vector<std::string>& choices, int defaultChoice) {
    return AskOwnerThread(this, [&] {
        if (closing_) return kNoChoice;
        QMessageBox::Icon boxIcon = QMessageBox::Question;
        if (icon == tessel::MessageIcon::Warning) boxIcon = QMessageBox::Warning;
        if (icon == tessel::MessageIcon::Error) boxIcon = QMessageBox::Critical;
        QMessageBox box(boxIcon, QGuiApplication::applicationDisplayName(),
                        TranslateOperationText(text), QMessageBox::NoButton, this);
        std::vector<QPushButton*> buttons;
        for (const std::string& choice : choices) {
            buttons.push_back(
                box.addButton(TranslateOperationText(choice), QMessageBox::AcceptRole));
        }
        // Escape and the title bar's close button end the box with Cancel, as does Enter when
        // no choice is the default.
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        box.setEscapeButton(cancel);
        const bool hasDefault =
            defaultChoice >= 0 && static_cast<size_t>(defaultChoice) < buttons.size();
        box.setDefaultButton(hasDefault ? buttons[static_cast<size_t>(defaultChoice)] : cancel);
        box.exec();
        const auto taken = std::find(buttons.begin(), buttons.end(), box.clickedButton());
        return taken == buttons.end() ? kNoChoice : static_cast<int>(taken - buttons.begin());
    });
}

void MainWindow::SetCardStatus(const std::string& text) {
    TellOwnerThread(this,
                    [this, text] { StatusPanel1->SetFullText(TranslateOperationText(text)); });
}

tessel::FormValues MainWindow::ReadForm() {
    return AskOwnerThread(this, [this] { return FormShown(); });
}

void MainWindow::WriteForm(const tessel::FormValues& form) {
    TellOwnerThread(this, [this, form] { ShowForm(form); });
}

tessel::FormValues MainWindow::FormShown() const {
    tessel::FormValues form;
    form.KeyText = ComboBox1->currentText().toStdString();
    form.KeyFromSettings = settingsKeyEntry_ >= 0 &&
                           ComboBox1->currentText() == ComboBox1->itemText(settingsKeyEntry_);
    form.WorkingBlock = CSpinEdit1->value();
    form.WorkingBlockWarning = !Label2->isHidden();
    form.Cell = CSpinEdit10->value();
    for (size_t i = 0; i < form.EnabledCells.size(); ++i)
        form.EnabledCells[i] = CellBoxes[i]->isChecked();
    form.MifareStandard = CheckBox13->isChecked();
    form.StandardFormat = RadioButton1->isChecked();
    form.FormatIndex = ComboBox2->currentIndex();
    form.FormatListEnabled = OwnEnabled(ComboBox2);
    form.WiegandLength = CSpinEdit2->value();
    form.LeftParity = CheckBox2->isChecked();
    form.LeftInverted = CheckBox4->isChecked();
    form.RightParity = CheckBox3->isChecked();
    form.RightInverted = CheckBox5->isChecked();
    form.CustomFormatEnabled = OwnEnabled(CSpinEdit2);
    form.NumberModeIndex = ComboBox3->currentIndex();

    form.Facility = CSpinEdit3->value();
    form.Code = CSpinEdit4->value();
    form.Mask = Edit1->text().toStdString();
    form.Increment = CheckBox1->isChecked();
    form.Counter = CSpinEdit9->value();
    form.CreateEnabled = OwnEnabled(Button15);
    form.FacilityEnabled = OwnEnabled(CSpinEdit3);
    form.CodeEnabled = OwnEnabled(CSpinEdit4);
    form.MaskEnabled = OwnEnabled(Edit1);
    form.IncrementEnabled = OwnEnabled(CheckBox1);

    form.CheckFacility = CSpinEdit7->value();
    form.CheckCode = CSpinEdit8->value();
    form.CheckMask = Edit2->text().toStdString();
    form.ChecksumText = Label9->text().toStdString();
    return form;
}

void MainWindow::ShowForm(const tessel::FormValues& form) {
    // Writing values back is not an operator action: no change handler may run.
    const std::initializer_list<QObject*> written = {
        ComboBox1,    CSpinEdit1, Label2,     CSpinEdit10, CheckBox13, RadioButton1,
        RadioButton2, ComboBox2,  CSpinEdit2, CheckBox2,   CheckBox4,  CheckBox3,
        CheckBox5,    ComboBox3,  CSpinEdit3, CSpinEdit4,  Edit1,      CheckBox1,
        CSpinEdit9,   Button15,   CSpinEdit7, CSpinEdit8,  Edit2,      Label9};
    std::vector<QSignalBlocker> blockers;
    blockers.reserve(written.size() + std::size(CellBoxes));
    for (QObject* control : written) blockers.emplace_back(control);
    for (QCheckBox* box : CellBoxes) blockers.emplace_back(box);

    if (ComboBox1->currentText() != Text(form.KeyText)) ComboBox1->setEditText(Text(form.KeyText));
    CSpinEdit1->setValue(form.WorkingBlock);
    Label2->setVisible(form.WorkingBlockWarning);
    CSpinEdit10->setValue(form.Cell);
    for (size_t i = 0; i < form.EnabledCells.size(); ++i)
        CellBoxes[i]->setChecked(form.EnabledCells[i]);
    CheckBox13->setChecked(form.MifareStandard);
    (form.StandardFormat ? RadioButton1 : RadioButton2)->setChecked(true);
    ComboBox2->setCurrentIndex(form.FormatIndex);
    ComboBox2->setEnabled(form.FormatListEnabled);
    CSpinEdit2->setValue(form.WiegandLength);
    CheckBox2->setChecked(form.LeftParity);
    CheckBox4->setChecked(form.LeftInverted);
    CheckBox3->setChecked(form.RightParity);
    CheckBox5->setChecked(form.RightInverted);
    for (QWidget* custom :
         std::initializer_list<QWidget*>{CSpinEdit2, CheckBox2, CheckBox3, CheckBox4, CheckBox5})
        custom->setEnabled(form.CustomFormatEnabled);
    ComboBox3->setCurrentIndex(form.NumberModeIndex);

    CSpinEdit3->setValue(form.Facility);
    CSpinEdit4->setValue(form.Code);
    Edit1->setText(Text(form.Mask));
    CheckBox1->setChecked(form.Increment);
    CSpinEdit9->setValue(form.Counter);
    Button15->setEnabled(form.CreateEnabled);
    // The lock holds for the rest of the run, whatever the number mode asks for.
    CSpinEdit3->setEnabled(form.FacilityEnabled && !locked_);
    CSpinEdit4->setEnabled(form.CodeEnabled && !locked_);
    Edit1->setEnabled(form.MaskEnabled && !locked_);
    CheckBox1->setEnabled(form.IncrementEnabled && !locked_);

    CSpinEdit7->setValue(form.CheckFacility);
    CSpinEdit8->setValue(form.CheckCode);
    Edit2->setText(Text(form.CheckMask));
    Label9->setText(Text(form.ChecksumText));
}

void MainWindow::SetReportText(const std::string& text) {
    TellOwnerThread(this, [this, text] { Memo1->setPlainText(TranslateOperationText(text)); });
}

void MainWindow::AppendReportLine(const std::string& line) {
    TellOwnerThread(this, [this, line] { Memo1->appendPlainText(Text(line)); });
}

void MainWindow::ShowProgress(int step, int total) {
    TellOwnerThread(this, [this, step, total] {
        if (total <= 0) {
            Progress->setVisible(false);
            return;
        }
        Progress->setRange(0, total);
        Progress->setValue(step);
        Progress->setVisible(true);
    });
}

void MainWindow::Quit() {
    close();
}

bool MainWindow::OperationRunning() const {
    return runner_->Busy();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    closing_ = true;
    BatchIssue->setChecked(false);
    if (runner_->Busy()) {
        // The window closes once the operation has stopped (see the constructor).
        event->ignore();
        link_.CancelOperation();
        if (!closeTimer_.isActive()) closeTimer_.start();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::LoadProgrammingCard() {
    RunCardOperation([this] { tessel::LoadProgrammingCard(station_); });
}
void MainWindow::ReadCard() {
    RunCardOperation([this] { tessel::ReadWorkingCard(station_); }, Cancel::Offered);
}
void MainWindow::RemoveCard() {
    RunCardOperation([this] { tessel::RemoveCard(station_); });
}
void MainWindow::CopyCheckedValuesUp() {
    tessel::CopyCheckedValuesUp(station_);
}
void MainWindow::TestCard() {
    RunCardOperation([this] { tessel::ReportSectorKeys(station_); }, Cancel::Offered);
}
void MainWindow::PersonaliseToLevel3() {
    RunCardOperation([this] {
        tessel::RecordPersonalisation(station_, tessel::PersonaliseToSL3(channel_, *this));
    });
}
void MainWindow::PersonaliseToLevel1() {
    RunCardOperation([this] {
        tessel::RecordPersonalisation(station_, tessel::PersonaliseToSL1(channel_, *this));
    });
}
void MainWindow::MakeProgrammingCard() {
    RunCardOperation([this] { tessel::MakeProgrammingCard(station_); });
}
void MainWindow::CreateWorkingCard() {
    RunCardOperation([this] { tessel::CreateWorkingCard(station_); });
}
void MainWindow::WriteUidCard() {
    RunCardOperation([this] { tessel::WriteUidCard(station_); });
}

void MainWindow::MakeInitialisationCard(QObject* sender) {
    const auto target = sender == Button5 ? tessel::InitialisationTarget::SystemReader
                                          : tessel::InitialisationTarget::NewReader;
    RunCardOperation([this, target] { tessel::MakeInitialisationCard(station_, target); });
}

// Freezes the issuing settings for the rest of the run; nothing is written to a card.
void MainWindow::LockSettings() {
    const int settingsTab = PageControl1->indexOf(TabSheet5);
    PageControl1->setTabVisible(settingsTab, false);
    PageControl1->setTabEnabled(settingsTab, false);
    const std::initializer_list<QGroupBox*> groups = {GroupBox4, GroupBox5, GroupBox6, GroupBox8};
    for (QGroupBox* group : groups) group->setVisible(false);
    for (QGroupBox* group : groups) group->setEnabled(false);
    for (QWidget* widget : std::initializer_list<QWidget*>{CSpinEdit3, CSpinEdit4, Edit1, CheckBox1,
                                                           Button1, Button4, Button6})
        widget->setEnabled(false);
    Journal->SetLocked(true);
    locked_ = true;
}

void MainWindow::OnFormatKindChanged() {
    tessel::FormValues form = FormShown();
    tessel::OnFormatKindChanged(form);
    ShowForm(form);
}

void MainWindow::OnNumberModeChanged() {
    tessel::FormValues form = FormShown();
    tessel::OnNumberModeChanged(form);
    ShowForm(form);
}

void MainWindow::OnWorkingBlockChanged() {
    tessel::FormValues form = FormShown();
    tessel::OnWorkingBlockChanged(form);
    ShowForm(form);
}

void MainWindow::OnFacilityChanged() {
    if (follower_) follower_->Propose();
}

// Every change of tab takes the Settings tab in; a refused value shows its message here.
void MainWindow::OnTabChanged() {
    RunOnStation([this] { tessel::ReadSettingsTab(station_); });
    if (PageControl1->currentWidget() == Journal) Journal->Refresh();
}
