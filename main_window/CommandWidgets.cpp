// Menu items and tool buttons bound to the window's commands.
#include "main_window/CommandWidgets.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include "main_window/ImageList.h"

// Builds one QAction per command as the holder of its state, then hangs menu items and tool
// buttons on it. State flows from the action to its widgets through the changed signal, and a
// choice flows back through trigger(), which runs the command's handler. The action must therefore
// exist before the widgets that follow it. FClaimedKeys is shared by the menu items, so the order
// in which they are added decides which one gets a contested key.
QAction* TCommandWidgets::AddAction(const TCommand& command, std::function<void()> run) {
    auto* action = new QAction(QString::fromUtf8(command.Caption), FOwner);
    action->setObjectName(QString::fromUtf8(command.Name));
    action->setProperty("Category", QString::fromUtf8(command.Category));
    action->setProperty("Hint", QString::fromUtf8(command.Hint));
    action->setProperty("ImageIndex", command.ImageIndex);
    action->setToolTip(QString::fromStdString(GetShortHint(command.Hint)));
    action->setStatusTip(QString::fromStdString(GetLongHint(command.Hint)));
    // The action's own keys are kept for the record but never registered: the action belongs
    // to no widget, and the menu items carry the working keys.
    action->setShortcuts(KeysOf(command));
    action->setShortcutContext(Qt::WidgetShortcut);
    action->setIcon(CommandImage(command.ImageIndex));
    action->setCheckable(command.Checkable);
    if (!run) return action;
    // Qt has already flipped a checkable action when triggered arrives. The flip is undone with
    // signals blocked, so the handler sees the state from before the choice and no widget syncs in
    // between.
    QObject::connect(action, &QAction::triggered, FOwner, [action, run = std::move(run)] {
        if (action->isCheckable()) {
            const QSignalBlocker blocker(action);
            action->setChecked(!action->isChecked());
        }
        run();
    });
    return action;
}

QAction* TCommandWidgets::AddMenuItem(QMenu* menu, const char* name, const char* caption,
                                      QAction* action, std::optional<int> image) {
    auto* item = new QAction(QString::fromUtf8(caption), FOwner);
    item->setObjectName(QString::fromUtf8(name));
    menu->addAction(item);
    if (action == nullptr) return item;
    QList<QKeySequence> keys;
    // insert().second is true just for the first taker. Open claims Ctrl+O, so Original Size,
    // added later with Ctrl+O and Ctrl+0, registers Ctrl+0.
    for (const QKeySequence& key : action->shortcuts())
        if (FClaimedKeys.insert(key[0].toCombined()).second) keys.push_back(key);
    if (!keys.isEmpty()) {
        item->setShortcuts(keys);  // the menu shows the first
    } else if (!action->shortcut().isEmpty()) {
        // Text after a tab is shown in the menu's shortcut column without registering a key.
        item->setText(item->text() + QLatin1Char('\t') +
                      action->shortcut().toString(QKeySequence::NativeText));
    }
    const bool followsChecked = action->isCheckable();
    item->setCheckable(followsChecked || item->isCheckable());
    auto sync = [item, action, image, followsChecked] {
        item->setEnabled(action->isEnabled());
        item->setStatusTip(action->statusTip());
        item->setToolTip(action->toolTip());
        item->setIcon(image ? CommandImage(*image) : action->icon());
        if (followsChecked) item->setChecked(action->isChecked());
    };
    sync();
    QObject::connect(action, &QAction::changed, item, sync);
    // Qt toggles a checkable item by itself on a click. The second sync puts the action's state
    // back, even when the handler changed nothing and no changed signal came.
    QObject::connect(item, &QAction::triggered, action, [action, sync] {
        action->trigger();
        sync();
    });
    return item;
}

// Works like AddMenuItem but claims no keys, so it needs no instance state. It requires a non-null
// action, whose checkability is read once here.
QToolButton* TCommandWidgets::AddToolButton(QToolBar* bar, const char* name, QAction* action,
                                            std::optional<int> image, bool showHint) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromUtf8(name));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    bar->addWidget(button);
    const bool followsChecked = action->isCheckable();
    button->setCheckable(followsChecked);
    auto sync = [button, action, image, followsChecked, showHint] {
        button->setEnabled(action->isEnabled());
        button->setIcon(image ? CommandImage(*image) : action->icon());
        button->setToolTip(showHint ? action->toolTip() : QString());
        button->setStatusTip(action->statusTip());
        if (followsChecked) button->setChecked(action->isChecked());
    };
    sync();
    QObject::connect(action, &QAction::changed, button, sync);
    QObject::connect(button, &QToolButton::clicked, action, [action, sync] {
        action->trigger();
        sync();
    });
    return button;
}
