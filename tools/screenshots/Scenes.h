#pragma once
// The table of named scenes that tsr_screenshots renders: each scene makes
// one window in a typical state from the installed language file that the
// program would show the user (TSR.ini's Language, "auto": the locale's).
// A file of scenes registers them with a static SceneList:
//
//   const SceneList kMyScenes{{
//       {"progress-sending", [](SceneContext& c) { ... return SceneWindow{...}; }},
//   }};
//
// Scene names become file names (<name>.png): lower case, words joined by "-".

#include "app/LanguageChoice.h"
#include "platform/runtime/Message.h"

#include <QWidget>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace tsr::screenshots {

struct SceneContext {
    LocaleNames locale;       // this run's
    std::string languageFile; // the one the program chooses for `locale`
    // Takes every message; stands for a sender or the run.
    TargetHandle asker;
    // Lets posted messages arrive and timers that are due run.
    std::function<void()> settle;
};

struct SceneWindow {
    std::shared_ptr<QObject> owner; // keeps the window (and what it needs) alive
    QWidget* widget = nullptr;      // what is drawn
};

struct Scene {
    std::string name;
    std::function<SceneWindow(SceneContext&)> make;
};

struct SceneList {
    SceneList(std::initializer_list<Scene> scenes);
};

// Every registered scene, in name order.
std::vector<Scene> AllScenes();

} // namespace tsr::screenshots
