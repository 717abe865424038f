/*
 * Opens confirmation alerts, the batch trash sheet, the unsaved-changes alert and a notice over a
 * window whose own text field holds the focus, then sends keys only to whatever holds the focus
 * afterwards. Each DialogCase pairs an opener with its keys, the expected counts of action and
 * cancel callbacks, and whether the dialog ends hidden or deleted. The parameterized test first
 * checks that the focus moved into the dialog, so a key can never reach the field by accident. The
 * notice case checks that Return dismisses the source's notice without typing into the field.
 */
#include "App/NoticePresenter.h"
#include "App/UnsavedChangesAlert.h"
#include "FakeShellSource.h"
#include "Views/Kit/ConfirmAlert.h"
#include "Views/Kit/TrashConfirmationSheet.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <cerrno>

#include <functional>
#include <ostream>

#include <gtest/gtest.h>

namespace quorvane {
namespace {

// A key pressed as a user presses it: to whatever holds the keyboard focus, never to a chosen widget.
void press(Qt::Key key) {
    // The key goes to the focus widget, so a dialog that failed to take the focus lets the key
    // reach the window's field and the counts show it; a fatal assertion here returns from this
    // helper only.
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr) << "nothing holds the keyboard focus";
    QTest::keyClick(focused, key);
    QApplication::processEvents();
}

// A window whose own field holds the focus when the dialog opens, as it would while the user types.
struct Window {
    QWidget widget;
    // The field is owned by the widget through its parent, so it goes with the window.
    QLineEdit* field = new QLineEdit(&widget);
    Window() {
        widget.resize(800, 600);
        widget.show();
        // Activating the window before setting the focus lets the field really hold the keyboard,
        // which the dialog must then take from it.
        widget.activateWindow();
        field->setFocus();
        QApplication::processEvents();
    }
};

// Incremented by the callbacks each opener wires up; both start at zero for every case.
struct Outcome {
    int actions = 0;
    int cancels = 0;
};

// The last three fields are what the case expects once every key has been pressed.
struct DialogCase {
    const char* name;
    // Opens the dialog over the window; returns it.
    std::function<QWidget*(QWidget*, Outcome&)> open;
    std::vector<Qt::Key> keys;
    int actions;
    int cancels;
    bool closes;
};

// Lets gtest print a case by its name in failure messages.
void PrintTo(const DialogCase& dialogCase, std::ostream* out) {
    *out << dialogCase.name;
}

// The action callback counts an action; the box's rejected signal, which Escape raises, counts a
// cancel.
QWidget* openConfirmation(QWidget* window, Outcome& outcome) {
    QMessageBox* box =
        presentConfirmation(window, QStringLiteral("Restore Plugin?"), QStringLiteral("Message"),
                            QStringLiteral("Restore All Formats"), [&outcome] { ++outcome.actions; });
    QObject::connect(box, &QMessageBox::rejected, [&outcome] { ++outcome.cancels; });
    return box;
}

// The first callback given to the sheet counts a cancel and the second an action; open() shows it
// window-modal over the window.
QWidget* openSheet(QWidget* window, Outcome& outcome) {
    auto* sheet = new BatchTrashConfirmationSheet(
        1, 2, [&outcome] { ++outcome.cancels; }, [&outcome] { ++outcome.actions; }, window, {});
    QObject::connect(sheet, &QDialog::finished, sheet, [] {});
    sheet->open();
    return sheet;
}

// Quitting counts as the cancel: the alert has no other way out.
QWidget* openUnsavedChanges(QWidget* window, Outcome& outcome) {
    // The alert is built over a disk-full write failure and one unsaved protection change; its
    // action callback stands for trying the save again.
    return presentUnsavedChangesAlert(
        window,
        StoreStateError{StateFileError{StateFileFailure::fileNotWritten, QStringLiteral("/data/state.json"),
                                       QStringLiteral("Disk full"), ENOSPC}},
        {{PluginInventoryStore::UnsavedChange::Kind::protection, QStringLiteral("Serum")}},
        [&outcome] { ++outcome.actions; }, [&outcome] { ++outcome.cancels; });
}

class KeyboardDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(KeyboardDialogs, TakeTheFocusAndAnswerEnterAndEscape) {
    const DialogCase& dialogCase = GetParam();
    Window window;
    Outcome outcome;
    // A QPointer turns null if the dialog deletes itself, so the check at the end counts a deleted
    // dialog as closed.
    QPointer<QWidget> dialog = dialogCase.open(&window.widget, outcome);
    QApplication::processEvents();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->isVisible());
    // isAncestorOf is false when the focus stayed in the field or nothing holds it.
    ASSERT_TRUE(dialog->isAncestorOf(QApplication::focusWidget())) << "the dialog did not take the focus";
    for (Qt::Key key : dialogCase.keys)
        press(key);
    EXPECT_EQ(outcome.actions, dialogCase.actions);
    EXPECT_EQ(outcome.cancels, dialogCase.cancels);
    EXPECT_EQ(!dialog || !dialog->isVisible(), dialogCase.closes);
}

// Each case is named by its own name field; the sheet cases expect it to stay visible even after
// Escape or a confirmed action.
INSTANTIATE_TEST_SUITE_P(
    AlertsAndSheets, KeyboardDialogs,
    ::testing::Values(
        DialogCase{"AlertEnterActs", openConfirmation, {Qt::Key_Return}, 1, 0, true},
        DialogCase{"AlertEscapeCancels", openConfirmation, {Qt::Key_Escape}, 0, 1, true},
        DialogCase{"SheetEnterWaitsForTheToggle", openSheet, {Qt::Key_Return}, 0, 0, false},
        DialogCase{"SheetEscapeCancels", openSheet, {Qt::Key_Escape}, 0, 1, false},
        // Space ticks the focused acknowledgement; Enter then confirms.
        DialogCase{"SheetSpaceThenEnterConfirms", openSheet, {Qt::Key_Space, Qt::Key_Return}, 1, 0, false},
        DialogCase{"UnsavedChangesEnterTriesAgain", openUnsavedChanges, {Qt::Key_Return}, 1, 0, true},
        DialogCase{"UnsavedChangesEscapeStays", openUnsavedChanges, {Qt::Key_Escape}, 0, 0, false}),
    [](const ::testing::TestParamInfo<DialogCase>& param) { return std::string(param.param.name); });

// The presenter shows an alert as soon as the source reports a notice; Return must clear the
// notice and type nothing into the field.
TEST(KeyboardNotice, ANoticeTakesTheFocusSoEnterDismissesIt) {
    Window window;
    testing::FakeShellSource source;
    auto* presenter = new NoticePresenter(source, &window.widget);
    source.setNotice(
        OperationNotice::make(QStringLiteral("Done"), QStringLiteral("Moved."), NoticeStyle::success));
    QApplication::processEvents();
    ASSERT_NE(presenter->alert(), nullptr);
    ASSERT_TRUE(presenter->alert()->isAncestorOf(QApplication::focusWidget()));
    press(Qt::Key_Return);
    EXPECT_FALSE(source.notice().has_value());
    EXPECT_EQ(window.field->text(), QString());
}

} // namespace
} // namespace quorvane
