/*
 * Builds the alert shown on close when unsaved changes could not be written. The message joins the
 * failure's description, an English list of the changes at risk with duplicates removed, and
 * advice chosen by the failure's remedy. Each change kind maps to a translated phrase that names
 * the product when one is given and otherwise gives the count. Two buttons are wired to the
 * caller's callbacks, and the box opens without blocking.
 */
#include "App/UnsavedChangesAlert.h"

#include "Views/Kit/ConfirmAlert.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace quorvane {

namespace {

QString text(const char* source) {
    return QCoreApplication::translate("UnsavedChangesAlert", source);
}

// The change as the user made it or saw it happen.
QString named(const PluginInventoryStore::UnsavedChange& change) {
    using Kind = PluginInventoryStore::UnsavedChange::Kind;
    switch (change.kind) {
    case Kind::protection:
        // An empty product name means a multi-selection, so the count is shown instead: a count of
        // 3 gives "the protection of 3 selected plugins".
        return change.product.isEmpty() ? text("the protection of %1 selected plugins").arg(change.count)
                                        : text("the protection of %1").arg(change.product);
    case Kind::protectionRemoved:
        return change.product.isEmpty()
                   ? text("the protection removed from %1 selected plugins").arg(change.count)
                   : text("the protection removed from %1").arg(change.product);
    case Kind::scan:
        return text("the result of the last scan");
    case Kind::canceledScan:
        return text("the History line of a canceled scan");
    case Kind::trashRecords:
        // The singular wording is used only for exactly one record; any other count, zero
        // included, takes the plural form.
        return change.count == 1 ? text("a Trash record found restored or missing")
                                 : text("%1 Trash records found restored or missing").arg(change.count);
    }
    return {};
}

// "a", "a and b", "a, b, and c", as the message's English lists them; each change named once.
QString listed(const std::vector<PluginInventoryStore::UnsavedChange>& changes) {
    QStringList names;
    for (const auto& change : changes) {
        // Changes with the same phrase, such as two scans, appear once, in the order of their
        // first appearance.
        if (const QString name = named(change); !names.contains(name))
            names.append(name);
    }
    // The locale is fixed rather than taken from the system, so the joining words stay English to
    // match the surrounding sentence.
    return QLocale(QLocale::English, QLocale::UnitedStates).createSeparatedList(names);
}

// What may help before trying again, by the cause the write failed for.
QString advice(const StoreStateError& failure) {
    switch (failure.remedy()) {
    case StoreStateError::Remedy::freeSpaceOrCheckFolder:
        return text("Free space or check the data folder, then try again.");
    case StoreStateError::Remedy::allowWriting:
        return text("Make sure you may write to the data folder, then try again.");
    case StoreStateError::Remedy::none:
        break;
    }
    // Remedy none, and any value outside the listed ones, both end here.
    return text("Trying again will not help.");
}

} // namespace

QMessageBox* presentUnsavedChangesAlert(QWidget* window, const StoreStateError& failure,
                                        const std::vector<PluginInventoryStore::UnsavedChange>& changes,
                                        std::function<void()> tryAgain, std::function<void()> quit) {
    const QString message =
        text("Quorvane could not save its inventory record: %1 If Quorvane quits now, %2 will be lost. %3")
            .arg(failure.description(), listed(changes), advice(failure));
    QMessageBox* box =
        makeAlert(window, QStringLiteral("unsavedChangesAlert"), text("Changes Not Saved"), message);
    QPushButton* again = box->addButton(text("Try Again"), QMessageBox::AcceptRole);
    again->setObjectName(QStringLiteral("tryAgainButton"));
    // Neither a reject nor a no: Escape and the box's own close do nothing.
    QPushButton* quitting = box->addButton(text("Quit Without Saving"), QMessageBox::DestructiveRole);
    quitting->setObjectName(QStringLiteral("quitButton"));
    // Try Again is the default button, so pressing Return retries rather than quits.
    box->setDefaultButton(again);
    QObject::connect(again, &QPushButton::clicked, box, std::move(tryAgain));
    QObject::connect(quitting, &QPushButton::clicked, box, std::move(quit));
    // open() returns at once, which lets closeEvent ignore the event and return while the box
    // stays up.
    box->open();
    return box;
}

} // namespace quorvane
