/*
 * Turns the cause of a failed load or save into what the store shows and decides. `description`
 * handles the blocked-writes case itself and leaves every other cause to describe itself.
 * `isTooLarge`, `sizeLimit` and `remedy` read only a state-file failure, so a migration error or
 * blocked writes is never too large and has no limit text.
 */
#include "Store/StoreStateError.h"

#include "Store/StoreTexts.h"

#include <cerrno>

namespace quorvane {

QString StoreStateError::description() const {
    return std::visit(
        [](const auto& error) -> QString {
            // `if constexpr` picks the branch for each alternative at compile time, so only the
            // other causes need a description() of their own.
            if constexpr (std::is_same_v<std::decay_t<decltype(error)>, StateWritesBlocked>)
                return error.readOnlyFolder ? StoreTexts::Error::dataFolderReadOnly
                                            : StoreTexts::Error::stateWritesBlocked;
            else
                return error.description();
        },
        cause);
}

bool StoreStateError::isTooLarge() const {
    const auto* error = std::get_if<StateFileError>(&cause);
    // Both a document over the read limit and one eating into the room kept for a transaction
    // count as too large.
    return error && (error->failure == StateFileFailure::documentTooLarge ||
                     error->failure == StateFileFailure::roomKept);
}

QString StoreStateError::sizeLimit() const {
    // `get` cannot throw here, because isTooLarge has already found a StateFileError; its reason
    // is the limit text.
    return isTooLarge() ? std::get<StateFileError>(cause).reason : QString();
}

StoreStateError::Remedy StoreStateError::remedy() const {
    if (isTooLarge())
        return Remedy::none;
    const auto* error = std::get_if<StateFileError>(&cause);
    // A cause with no state-file error gets code 0, which falls through to freeSpaceOrCheckFolder.
    const int code = error ? error->systemError : 0;
    if (code == EACCES || code == EPERM || code == EROFS)
        return Remedy::allowWriting;
    return Remedy::freeSpaceOrCheckFolder;
}

} // namespace quorvane
