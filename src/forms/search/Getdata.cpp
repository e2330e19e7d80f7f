#include "forms/search/Getdata.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>
#include <map>

#include "platform/core/codepage.h"
#include "platform/core/error.h"
#include "platform/core/number_text.h"
#include "platform/dbcontrols/control_design.h"
#include "platform/dbcontrols/data_link.h"
#include "platform/dbcontrols/db_grid.h"
#include "platform/dbcontrols/db_speed_button.h"
#include "platform/files/ini_file.h"
#include "platform/sql/character_like.h"
#include "platform/sql/query.h"
#include "platform/ui/dispatcher.h"
#include "platform/ui/message_boxes.h"
#include "platform/ui/pictures.h"
#include "platform/ui/skin.h"
#include "platform/ui/speed_button.h"
#include "platform/ui/window_design.h"

namespace kel::forms {

namespace {

const char* const kSettingsFile = "Search.ini";
const char* const kSection = "Frmgetdata";  // the window's name
const char* const kNoCondition = "請選擇查詢條件!";
const char* const kNothingFound = "找不到該條件資料!";
const char* const kUnreadableSettings =
    "無法讀取查詢設定檔 %s，本次以預設條件查詢；請系統管理員修復或刪除該檔案。";
constexpr unsigned kAlternateRowColor = 8454143;  // the design's colour number (0x00BBGGRR)
constexpr unsigned kLabelColor = 0xFF0000;        // blue, as a colour number

using Self = TFrmgetdata;
using D = dbcontrols::Design<Self>;
using dbcontrols::DataAction;
using ui::Align;
using ui::ToolbarPicture;
using Border = ui::SkinPanel::Border;

// The design of the dialog: the search condition and the toolbar in a band on top, the grid
// filling the middle and the closing buttons at the bottom right; "" is the dialog.
// clang-format off
constexpr D::Panel kPanels[] = {
    {D::band, "conditionBand", "", Align::Top, {0, 0, 0, 120}, Border::None, 0},
    {D::band, "closingBand", "", Align::Bottom, {0, 0, 0, 34}, Border::None, 2},
    {D::band, "closingButtons", "closingBand", Align::Right, {0, 0, 176, 0}, Border::None, 0},
};

// Tab goes from the column chooser to the search text, the match mode and the grid.
constexpr D::Widget kWidgets[] = {
    {D::widget<&Self::Label1>, "Label1", "conditionBand", {8, 12, 84, 16}, "搜尋欄位選擇", {9}},
    {D::widget<&Self::ComboBox1>, "ComboBox1", "conditionBand", {96, 8, 200, 22}, "", {0}},
    {D::widget<&Self::Edit1>, "Edit1", "conditionBand", {8, 40, 524, 22}, "", {1}},
    {D::widget<&Self::RadioGroup1>, "RadioGroup1", "conditionBand", {304, 0, 228, 34}, "", {2}},
    {D::widget<&Self::ComboBox2>, "ComboBox2", "conditionBand", {0, 0, 0, 0}, "", {8, false}},
    {D::widget<&Self::DBGrid1>, "DBGrid1", "", {0, 0, 0, 0}, "", {1}, Align::Client},
    {D::widget<&Self::BTCMDOK>, "BTCMDOK", "closingButtons", {4, 5, 80, 24}, "確定&Y", {0}, Align::None, &Self::BTCMDOKClick},
    {D::widget<&Self::BDCMDNOT>, "BDCMDNOT", "closingButtons", {92, 5, 80, 24}, "取消&C", {1}, Align::None, &Self::BDCMDNOTClick},
};

// The navigation buttons are bound to the caller's data source as the dialog shows.
constexpr dbcontrols::DisableReasons kBackReasons =
    dbcontrols::drBOF | dbcontrols::drEditing | dbcontrols::drEmpty;
constexpr dbcontrols::DisableReasons kForwardReasons =
    dbcontrols::drEOF | dbcontrols::drEditing | dbcontrols::drEmpty;
constexpr D::DataButton kNavigationButtons[] = {
    {{&Self::dbSBtnFirst, "dbSBtnFirst", "conditionBand", {8, 70, 45, 45}, {"首筆", ToolbarPicture::First, "首筆記錄"}, nullptr}, DataAction::First, kBackReasons},
    {{&Self::dbSBtnPrior, "dbSBtnPrior", "conditionBand", {53, 70, 45, 45}, {"前筆", ToolbarPicture::Prior, "前筆記錄"}, nullptr}, DataAction::Prior, kBackReasons},
    {{&Self::dbSBtnNext, "dbSBtnNext", "conditionBand", {98, 70, 45, 45}, {"次筆", ToolbarPicture::Next, "次筆記錄"}, nullptr}, DataAction::Next, kForwardReasons},
    {{&Self::dbSBtnLast, "dbSBtnLast", "conditionBand", {143, 70, 45, 45}, {"末筆", ToolbarPicture::Last, "末筆記錄"}, nullptr}, DataAction::Last, kForwardReasons},
};

constexpr D::Button kButtons[] = {
    {&Self::SpeedButton1, "SpeedButton1", "conditionBand", {200, 70, 60, 45}, {"開始尋找", ToolbarPicture::Search}, &Self::SpeedButton1Click},
    {&Self::SpeedButton2, "SpeedButton2", "conditionBand", {260, 70, 60, 45}, {"條件重設", ToolbarPicture::Refresh, "重設條件"}, &Self::SpeedButton2Click},
};
// clang-format on

constexpr size_t kLongestServerText = 32765;  // bytes of the longest VARCHAR

const char* const kMatchModes[] = {"完全", "字首", "其中有"};  // exact, prefix, contains

std::string patternFor(int mode, const std::string& text) {
    switch (mode) {
        case 0:
            return text;
        case 1:
            return text + "%";
        default:
            return "%" + text + "%";
    }
}

// The parameter :name as text of `bytes` bytes: the server would give a parameter compared
// with a column that column's length and refuse a longer value, however short the column.
std::string textParameter(const std::string& name, size_t bytes) {
    return "cast(:" + name + " as varchar(" + std::to_string(bytes) + "))";
}

// The number an exact search on a number column looks for: the text as a number, blanks
// around it ignored. The server's LIKE would compare its own text of the column
// ("46570.00000000000"), not the number the grid shows. None for a text column, another
// mode, or a text that is no number (which stays a LIKE on the server's text).
std::optional<double> exactNumber(const dataset::Field& column, int mode, const std::string& text) {
    if (column.type() == ColumnType::Text || mode != 0) return std::nullopt;
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::nullopt;
    return wholeNumber<double>(
        std::string_view(text).substr(first, text.find_last_not_of(' ') - first + 1));
}

// Keeps a row only when its text in `column` matches the pattern by whole characters; the
// server's LIKE compared bytes. Columns that are not text hold no CP950 characters to split.
dataset::Provider::RowFilter characterExactFilter(sql::CharacterLike like, std::string column) {
    int index = -2;  // found at the first row
    return
        [like = std::move(like), column = std::move(column), index](const sql::Query& row) mutable {
            if (index == -2) {
                index = row.columnIndex(column);
                if (index >= 0 && row.columns()[index].type != ColumnType::Text) index = -1;
            }
            if (index < 0) return true;
            return !row.isNull(index) && like.matches(row.rawText(index));
        };
}

}  // namespace

TFrmgetdata* TFrmgetdata::CreateInstance(sql::Connection& connection,
                                         const ui::ModuleContext& context) {
    return new TFrmgetdata(connection, context);
}

TFrmgetdata::TFrmgetdata(sql::Connection& connection, const ui::ModuleContext& context)
    : QDialog(nullptr), DataSetProvider1(connection, {}, {}), context_(context) {
    setObjectName(kSection);
    CDS_Query.setProvider(&DataSetProvider1);
    CDS_Query.setFetchOnDemand(true);
    buildDesign();
    readSettings();
}

std::filesystem::path TFrmgetdata::settingsFile() const {
    return context_.programFolder / kSettingsFile;
}

void TFrmgetdata::buildDesign() {
    setWindowTitle(QStringLiteral("資料查詢擷取"));
    setFont(ui::designFont(QStringLiteral("新細明體"), 12));
    setSizeGripEnabled(true);
    resize(543, 415);

    ui::DesignBuilder design("", this);
    D::buildPanels(*this, kPanels, design);
    D::buildWidgets(*this, kWidgets, design);
    D::buildDataButtons(*this, kNavigationButtons, nullptr, design);
    D::buildButtons(*this, kButtons, design);

    QPalette blue = Label1->palette();
    blue.setColor(QPalette::WindowText, ui::colorFromNumber(kLabelColor));
    Label1->setPalette(blue);
    ComboBox1->setEditable(true);
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox2->hide();
    dbcontrols::keepToCp950(Edit1);
    DBGrid1->setAlternatingRowColor(ui::colorFromNumber(kAlternateRowColor));
    DBGrid1->setOnEnter([this] { BTCMDOKClick(); });
    for (QPushButton* button : {BTCMDOK, BDCMDNOT}) button->setAutoDefault(false);

    RadioGroup1Items = new QButtonGroup(RadioGroup1);
    auto* modes = new QHBoxLayout(RadioGroup1);
    modes->setContentsMargins(6, 0, 6, 0);
    for (int i = 0; i < 3; ++i) {
        auto* choice = new QRadioButton(QString::fromUtf8(kMatchModes[i]), RadioGroup1);
        RadioGroup1Items->addButton(choice, i);
        modes->addWidget(choice);
        choice->installEventFilter(this);
    }
    // Tab enters the match mode at its first choice.
    RadioGroup1->setFocusProxy(RadioGroup1Items->button(0));
    design.chainTabOrder();

    ComboBox1->installEventFilter(this);
    ComboBox1->lineEdit()->installEventFilter(this);
    Edit1->installEventFilter(this);
}

void TFrmgetdata::readSettings() {
    const files::IniFile settings(settingsFile());
    int mode = 0;
    try {
        SavedComboIndex = settings.readInteger(kSection, "Combo", 0);
        mode = settings.readInteger(kSection, "Radio", 0);
        Edit1->setText(QString::fromStdString(settings.readStringAsWritten(kSection, "Edit")));
    } catch (const Error&) {
        // A broken file must not keep the clerk from searching: the dialog starts as if there
        // were none, and only a file can be written afresh in its place.
        SavedComboIndex = 0;
        mode = 0;
        Edit1->clear();
        std::error_code ignored;
        settingsFound_ = std::filesystem::is_regular_file(settings.path(), ignored)
                             ? SettingsFile::Unreadable
                             : SettingsFile::NotAFile;
        messageBoxes().plain(format(kUnreadableSettings, settings.path().string()));
    }
    if (mode >= 0) {
        RadioGroup1Items->button(std::min(mode, 2))->setChecked(true);
    } else {
        // No mode: an exclusive group cannot uncheck its checked button.
        RadioGroup1Items->setExclusive(false);
        for (QAbstractButton* choice : RadioGroup1Items->buttons()) choice->setChecked(false);
        RadioGroup1Items->setExclusive(true);
    }
}

int TFrmgetdata::matchMode() const {
    return RadioGroup1Items->checkedId();
}

bool TFrmgetdata::Execute() {
    exec();
    deleteLater();
    return SearchConfirmed;
}

void TFrmgetdata::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) return;
    SearchConfirmed = false;
    columnsFilled_ = false;
    ui::dispatch(this, [this] { FormActivate(); });
    lastCondition_ = condition();
}

TFrmgetdata::Condition TFrmgetdata::condition() const {
    return {ComboBox1->currentText(), matchMode(), Edit1->text()};
}

void TFrmgetdata::FormActivate() {
    if (!SearchSource) throw Error("The search dialog has no data source");
    SearchSource->setDataset(SearchDataSet);
    DBGrid1->setDataSource(SearchSource);
    for (const D::DataButton& row : kNavigationButtons)
        (this->*row.button.field)->setDataSource(SearchSource);
    if (!columnsFilled_) {
        fillColumnChooser();
        columnsFilled_ = true;
    }
}

void TFrmgetdata::fillColumnChooser() {
    ComboBox1->clear();
    ComboBox2->clear();
    // Result columns are titled by field name with the labels offered here.
    std::map<std::string, QString> titles;
    if (SearchDataSet) {
        for (const auto& field : SearchDataSet->fields()) {
            const QString label = QString::fromStdString(field->displayLabel());
            ComboBox1->addItem(label);
            ComboBox2->addItem(QString::fromStdString(field->name()));
            titles[field->name()] = label;
        }
    }
    DBGrid1->tableModel()->setColumnTitles(std::move(titles));
    const bool inList = SavedComboIndex >= 0 && SavedComboIndex < ComboBox1->count();
    ComboBox1->setCurrentIndex(inList ? SavedComboIndex : -1);
}

void TFrmgetdata::showMessage(const std::string& text) {
    messageBoxes().plain(text);
    FormActivate();
}

void TFrmgetdata::SpeedButton1Click() {
    lastCondition_ = condition();
    // Only an offered column is ever searched: the entry whose label the chooser shows.
    const QString chosen = ComboBox1->currentText();
    int column = ComboBox1->currentIndex();
    if (column < 0 || ComboBox1->itemText(column) != chosen) column = ComboBox1->findText(chosen);
    if (chosen.isEmpty() || column < 0 || matchMode() < 0) {
        showMessage(kNoCondition);
        return;
    }
    const std::string columnName = ComboBox2->itemText(column).toStdString();
    const std::string text = Edit1->text().toStdString();
    try {
        CDS_Query.close();
        if (const std::optional<double> number =
                exactNumber(SearchDataSet->fieldByName(columnName), matchMode(), text)) {
            prepareNumberSearch(columnName, *number);
        } else {
            prepareTextSearch(columnName, text);
        }
        CDS_Query.open();
    } catch (const Error& error) {
        CDS_Query.close();
        messageBoxes().error(error.what());
        FormActivate();
        return;
    }
    if (CDS_Query.isEmpty()) {
        showMessage(kNothingFound);
        return;
    }
    SearchSource->setDataset(&CDS_Query);
}

void TFrmgetdata::prepareTextSearch(const std::string& columnName, const std::string& text) {
    sql::CharacterLike like(patternFor(matchMode(), text));
    // A pattern longer than any text the server holds leaves the choice to the character
    // match.
    std::string pattern = like.serverPattern();
    size_t patternBytes = std::max<size_t>(1, fromUtf8(pattern).size());
    if (patternBytes > kLongestServerText) {
        pattern = "%";
        patternBytes = 1;
    }
    // The literal start of the pattern, as STARTING WITH, lets an index on the column find
    // the rows a LIKE with a parameter would scan the table for; the LIKE still decides.
    const std::string& prefix = like.literalPrefix();
    const size_t prefixBytes = fromUtf8(prefix).size();
    const bool guarded = SearchDataSet->fieldByName(columnName).type() == ColumnType::Text &&
                         prefixBytes > 0 && prefixBytes <= kLongestServerText;
    std::string statement = "select * from " + TableName + " where ";
    if (guarded)
        statement +=
            columnName + " starting with " + textParameter("PREFIX", prefixBytes) + " and ";
    statement += columnName + " like " + textParameter("PATTERN", patternBytes);
    if (!OrderClause.empty()) statement += "\n" + OrderClause;
    DataSetProvider1.setSql(std::move(statement));
    if (guarded) DataSetProvider1.bind("PREFIX", Value(prefix));
    DataSetProvider1.bind("PATTERN", Value(pattern));
    DataSetProvider1.setRowFilter(characterExactFilter(std::move(like), columnName));
}

void TFrmgetdata::prepareNumberSearch(const std::string& columnName, double number) {
    std::string statement = "select * from " + TableName + " where " + columnName + " = :NUMBER";
    if (!OrderClause.empty()) statement += "\n" + OrderClause;
    DataSetProvider1.setSql(std::move(statement));
    DataSetProvider1.bind("NUMBER", Value(number));
    DataSetProvider1.setRowFilter({});
}

void TFrmgetdata::SpeedButton2Click() {
    Edit1->clear();
    SearchSource->setDataset(SearchDataSet);
}

void TFrmgetdata::BTCMDOKClick() {
    SearchConfirmed = true;
    accept();
}

void TFrmgetdata::BDCMDNOTClick() {
    SearchConfirmed = false;
    reject();
}

void TFrmgetdata::done(int result) {
    ui::dispatch(this, [this] { FormClose(); });
    QDialog::done(result);
}

void TFrmgetdata::FormClose() {
    // The released dialog must not hold on to the caller's data source.
    DBGrid1->setDataSource(nullptr);
    for (const D::DataButton& row : kNavigationButtons)
        (this->*row.button.field)->setDataSource(nullptr);
    if (settingsFound_ == SettingsFile::NotAFile) return;
    if (settingsFound_ == SettingsFile::Unreadable) {
        std::error_code ignored;  // a file that stays is reported by the write
        std::filesystem::remove(settingsFile(), ignored);
    }
    files::IniFile settings(settingsFile());
    settings.writeInteger(kSection, "Combo", ComboBox1->currentIndex());
    settings.writeInteger(kSection, "Radio", matchMode());
    settings.writeString(kSection, "Edit", Edit1->text().toStdString());
}

bool TFrmgetdata::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
        if (watched == ComboBox1 || watched == ComboBox1->lineEdit()) {
            if (enter) {
                DBGrid1->setFocus();
                return true;
            }
            if (key == Qt::Key_Escape) {
                close();
                return true;
            }
        } else if (watched == Edit1 && enter) {
            if (!Edit1->text().isEmpty()) ui::dispatch(this, [this] { SpeedButton1Click(); });
            return true;
        }
    } else if (event->type() == QEvent::FocusOut &&
               RadioGroup1Items->buttons().contains(qobject_cast<QAbstractButton*>(watched))) {
        // Leaving the match mode for another control of the dialog searches when the condition
        // is set. The dialog itself losing the focus (to a box, another window, or briefly to
        // the window manager around a click) leaves nothing.
        // Nor does going on to set the column or the text, or a condition already searched:
        // a box of a search nobody asked for would take the keys meant for the text.
        QWidget* next = QApplication::focusWidget();
        const bool settingCondition =
            next == Edit1 || next == ComboBox1 || ComboBox1->isAncestorOf(next);
        if (next && next->window() == this && !RadioGroup1->isAncestorOf(next) &&
            !settingCondition && !Edit1->text().isEmpty() && !ComboBox1->currentText().isEmpty() &&
            condition() != lastCondition_)
            ui::dispatch(this, [this] { SpeedButton1Click(); });
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace kel::forms
