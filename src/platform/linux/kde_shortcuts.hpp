#pragma once
// KDE Plasma's kglobalaccel (kwin hosts it), where the desktop portal's backend binds a session's
// shortcuts as the actions of one component: its own record of the component is the only place
// that shows an action the desktop gave no key because another program holds it. No call here
// starts kglobalaccel where it does not run.
#include <QDBusMessage>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "common/result.hpp"

namespace fennick::platform {

// One action of kglobalaccel's record: its component, its name and its keys, each a key
// combination as Qt encodes one (modifiers and key in one number); an action with no key has none.
struct KdeAction {
    QString component;
    QString name;
    std::vector<int> keys;
};
using KdeActionsAnswer = std::function<void(Result<std::vector<KdeAction>>)>;

// The reply of allShortcutInfos or getGlobalShortcutsByKey, a(ssssssaiai), its type checked first.
Result<std::vector<KdeAction>> read_kde_actions(const QDBusMessage& reply);

// Answers with kglobalaccel's record of the component, or why there is none (kglobalaccel does
// not run: this is no KDE Plasma session).
void read_kde_component(const QString& component, KdeActionsAnswer answer);

// Answers with the actions of every component that hold this key combination.
void read_kde_holders(int key, KdeActionsAnswer answer);

// Takes these actions out of the component's record, so that the desktop's shortcut settings show
// only those in use. Failures change nothing and are not reported.
void forget_kde_actions(const QString& component, const QStringList& names);

// A key combination in the words of the desktop's shortcut settings ("Ctrl+Alt+K"), and one read
// back from the desktop's own words (0 for none).
QString kde_key_text(int key);
int kde_key_of(const QString& words);

}  // namespace fennick::platform
