#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "data/schema.h"
#include "forms/search/Getdata.h"
#include "platform/core/value.h"
#include "platform/sql/query.h"
#include "platform/ui/form.h"
#include "support/fixtures.h"
#include "support/settings_files.h"
#include "support/test_application.h"
#include "support/test_doubles.h"

namespace kel::test {

// The fixture of a suite window's tests, for any descendant of the base window: a database made
// from the schema, a program folder with the connections file and "Power.dat" granting the
// window every right under its own name, a module context of doubles (message boxes answered by
// script, sibling programs recorded), and the search dialog driven as the clerk drives it. A
// window's own fixture derives from it with the window's name and record key, and adds its rows and
// settings files.
template <class Form>
class WindowFixture : public ::testing::Test {
protected:
    using Window = Form;
    using Row = TableRow;
    using Rights = std::vector<std::pair<std::string, std::optional<int>>>;

    WindowFixture(std::string windowName, std::string keyField)
        : windowName_(std::move(windowName)), keyField_(std::move(keyField)) {}

    void SetUp() override {
        ensureTestApplication();
        folder.writeConnections(database.path().string());
        writePower();
    }

    void insert(const char* table, const Row& values) { insertRow(*connection, table, values); }
    // The first column of the statement's first row.
    int64_t count(const std::string& statement) {
        sql::Query query(*connection);
        query.setSql(statement);
        query.open(connection->readTransaction());
        return query.integer(0);
    }
    // "Power.dat" with the window's row granting every right but those given.
    void writePower(Rights rights = {}) {
        writePowerFile(folder.path() / "Power.dat", {powerRow(windowName_, std::move(rights))});
    }

    // Builds the window with the fixture's context, or another, shows it and makes it the
    // active one.
    std::unique_ptr<Form> open() { return open(context); }
    std::unique_ptr<Form> open(const ui::ModuleContext& windowContext) {
        auto window = ui::createForm<Form>(windowContext);
        showActive(window.get());
        return window;
    }

    // A field of the window's current record, as text.
    static std::string value(Form& w, const char* field) {
        return w.DataSource1.dataset()->fieldByName(field).asString();
    }
    // Makes the record with this key the current one.
    void move(Form& w, const std::string& key) const {
        ASSERT_TRUE(w.DataSource1.dataset()->locate(keyField_, Value{key}));
    }

    // Replaces a control's text as the clerk does: everything selected, then typed over.
    static void typeInto(QWidget* control, const char* text) {
        control->setFocus();
        QTest::keyClick(control, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(control, text);
    }

    // Runs `act` on the search dialog once a handler shows it; `act` closes it.
    void whenDialogShows(std::function<void(forms::TFrmgetdata&)> act) {
        dialogWatch_ = std::make_unique<QTimer>();
        dialogWatch_->setInterval(0);
        QObject::connect(dialogWatch_.get(), &QTimer::timeout, [this, act] {
            auto* dialog = dynamic_cast<forms::TFrmgetdata*>(QApplication::activeModalWidget());
            if (!dialog) return;
            dialogWatch_->stop();
            ++dialogsShown;
            act(*dialog);
        });
        dialogWatch_->start();
    }
    // A search in the dialog: the column by its label, the match mode (0 exact, 1 prefix, 2
    // contains: the key columns are blank-padded, so exact matches only the whole width), the
    // text.
    static void search(forms::TFrmgetdata& dialog, const char* label, int mode, const char* text) {
        dialog.ComboBox1->setCurrentIndex(dialog.ComboBox1->findText(QString::fromUtf8(label)));
        dialog.RadioGroup1Items->button(mode)->setChecked(true);
        dialog.Edit1->setText(QString::fromUtf8(text));
        dialog.SpeedButton1->performClick();
    }
    // The next search dialog searches as search() does and picks the row found first.
    void pickFromNextSearch(const char* label, int mode, const char* text) {
        whenDialogShows([=](forms::TFrmgetdata& dialog) {
            search(dialog, label, mode, text);
            dialog.BTCMDOK->click();
        });
    }

    TempDatabase database{data::schemaDdl()};
    std::unique_ptr<sql::Connection> connection = database.connect();
    TempProgramFolder folder;
    TestContext doubles{folder.path()};
    const ui::ModuleContext& context = doubles.context;
    ScriptedMessageBoxes& boxes = doubles.boxes;
    int dialogsShown = 0;

private:
    std::string windowName_;
    std::string keyField_;
    std::unique_ptr<QTimer> dialogWatch_;
};

}  // namespace kel::test
