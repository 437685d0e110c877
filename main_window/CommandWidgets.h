// TCommandWidgets: menu items and tool buttons that run a command and follow its state.
#pragma once

#include <functional>
#include <optional>
#include <set>

#include "main_window/Commands.h"

class QAction;
class QMenu;
class QObject;
class QToolBar;
class QToolButton;

/// Makes the menu items and tool buttons of one window. Each follows its command's enabled and
/// checked state, hints and picture, and runs the command when chosen. A key goes to the first
/// menu item that carries it; a later item whose keys are all taken only shows its first one
/// (Ctrl+O is Open, never Original Size, which has Ctrl+0 of its own).
class TCommandWidgets {
  public:
    /// Items are owned by owner, so their hints reach the owner's status bar.
    explicit TCommandWidgets(QObject* owner) : FOwner(owner) {}

    /// Creates the action of a command: its caption, hints, key, picture and checkability.
    /// Choosing it calls run, when given, which owns the checked state (the toggle Qt makes
    /// on the way in is undone first). Enabled states are left to the caller.
    QAction* AddAction(const TCommand& command, std::function<void()> run);
    /// Appends a menu item with its own caption; with an action it runs and follows it, and
    /// image (an image-list index) replaces the action's picture when given.
    QAction* AddMenuItem(QMenu* menu, const char* name, const char* caption,
                         QAction* action = nullptr, std::optional<int> image = std::nullopt);
    /// Appends a tool button for action; showHint false leaves its tool tip empty.
    static QToolButton* AddToolButton(QToolBar* bar, const char* name, QAction* action,
                                      std::optional<int> image = std::nullopt,
                                      bool showHint = true);

  private:
    QObject* FOwner;
    std::set<int> FClaimedKeys;  // keys already given to a menu item
};
