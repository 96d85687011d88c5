/*
 * Provides one shared, empty DialogTexts, created on the first call.
 */
#include "discovery/qt/DialogCommon.h"

namespace tsr::ui {

DialogTexts& DeferredBuildTexts() {
    static DialogTexts none({}, {});
    return none;
}

} // namespace tsr::ui
