/*
 * Serves global hotkeys through the desktop's shortcuts portal, falling back to X key grabs when
 * the portal refuses or leaves the bus. serve_through_portal registers the hotkeys with the shared
 * registry and hands the accepted prefix to a PortalHotkeys object owned by the application. That
 * object asks a ShortcutsSession to bind them and watches the portal and the desktop's backends on
 * the session bus. Each hotkey moves among asked, desktop, grabs and nowhere, and keys the desktop
 * bound are checked against kglobalaccel's record where one can be read. When a watched service
 * leaves, the session is dropped and its hotkeys grabbed or asked again; when it returns, hotkeys
 * marked lost are asked again.
 */
#include "platform/linux/portal_hotkeys.hpp"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "common/diagnostics.hpp"
#include "platform/linux/kde_shortcuts.hpp"
#include "platform/linux/key_grabs.hpp"
#include "platform/linux/preferred_trigger.hpp"
#include "platform/linux/qt_key.hpp"
#include "platform/linux/shortcuts_portal.hpp"
#include "platform/portable/hotkey_names.hpp"
#include "platform/portable/hotkey_registry.hpp"

namespace fennick::platform {

namespace {

// KDE Plasma 5.27 names the component of a session's shortcuts after the session's token (for a
// program outside a sandbox); System Settings lists it under that name.
const QString KDE_COMPONENT = QStringLiteral("Fennick");
// Quoted in messages only when kde_ is set, that is, once kglobalaccel's record could be read.
const std::string KDE_SETTINGS = "System Settings → Shortcuts → Fennick";

// The registry tells a hotkey the desktop serves by its combination.
NativeKey portal_key(const Hotkey& h) { return {h.keysym, h.modifiers}; }

std::string text_of(const QString& s) { return s.toStdString(); }

// Why a new session is asked for.
enum class Occasion { start, portal_left, backend_left, back };

// Holds every hotkey handed to the portal and the one live ShortcutsSession. The session's three
// callbacks (bound, unbound, changed) and the bus watchers cause every state change. Its parent is
// the application object.
class PortalHotkeys : public QObject {
public:
    // Each hotkey's portal id is computed once here, and every portal answer is matched back to
    // its hotkey by that id.
    PortalHotkeys(std::vector<HotkeyRegistration> hotkeys, RefusalReport refused)
        : QObject(QCoreApplication::instance()), refused_(std::move(refused)) {
        for (HotkeyRegistration& r : hotkeys) {
            const QString id = portal_shortcut_id(r);
            held_.push_back({std::move(r), id});
        }
    }

    // The watchers are installed before the first request, so a service leaving while that request
    // is pending already reaches gone().
    void start() {
        watch(PORTAL_SERVICE, Occasion::portal_left);
        const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
        // An unset XDG_CURRENT_DESKTOP counts as empty, so no backend is watched.
        for (const QString& backend : portal_backends_of(desktop ? desktop : "")) {
            backends_.push_back(backend);
            watch(backend, Occasion::backend_left);
        }
        std::vector<Held*> all;
        for (Held& h : held_) all.push_back(&h);
        ask(all, Occasion::start);
    }

private:
    // asked: a session request covers it; desktop: the portal bound it; grabs: an X key grab
    // serves it; nowhere: nothing serves it.
    enum class At { asked, desktop, grabs, nowhere };
    struct Held {
        HotkeyRegistration r;
        QString id;
        At at = At::asked;
        QString trigger = {};       // as the desktop words the key it bound; empty when it did not say
        std::string said_key = {};  // the desktop's other key, as last said on standard error
        bool lost = false;          // it left with the portal, and is bound again once the portal is back
    };
    // What kglobalaccel's record says of a hotkey the desktop bound.
    struct Finding {
        Held* held;
        int key = 0;         // the key it holds, 0 for none
        bool taken = false;  // another program holds the one proposed
    };

    // There is one watcher per service name, owned by this object. A change from one owner
    // straight to another calls gone and then back, in that order.
    void watch(const QString& name, Occasion left) {
        auto* watcher = new QDBusServiceWatcher(name, QDBusConnection::sessionBus(),
                                                QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this, left](const QString&, const QString& old_owner, const QString& new_owner) {
                    if (!old_owner.isEmpty()) gone(left);
                    if (!new_owner.isEmpty()) back();
                });
    }

    void ask(const std::vector<Held*>& some, Occasion occasion) {
        std::vector<SessionShortcut> shortcuts;
        for (Held* h : some) {
            // A grabbed hotkey stays At::grabs while asked again, so take_bound knows to release
            // its grab.
            if (h->at != At::grabs) h->at = At::asked;
            shortcuts.push_back({h->id, h->r.text, QString::fromStdString(h->r.description),
                                 QString::fromStdString(preferred_trigger(h->r.hotkey).value_or("")),
                                 portal_key(h->r.hotkey)});
        }
        // Each ask overwrites occasion_. take_bound and unbound read it later to word their
        // notices and to choose between re-asking and grabbing.
        occasion_ = occasion;
        // session_ is a QPointer, so it reads null once the session object is destroyed; gone()
        // also clears it. gone() and back() test it to see whether a session is live.
        session_ = new ShortcutsSession(
            std::move(shortcuts), {[this](const std::vector<PortalShortcut>& bound) { take_bound(bound); },
                                   [this](const std::vector<QString>& ids, const Error& why, bool no_portal) {
                                       unbound(of(ids), why, no_portal);
                                   },
                                   [this](const std::vector<PortalShortcut>& changed) { take_changed(changed); }});
        session_->start();
    }

    // Ids not held are ignored, and the result follows held_'s order, not that of ids.
    std::vector<Held*> of(const std::vector<QString>& ids) {
        std::vector<Held*> out;
        for (Held& h : held_)
            if (std::find(ids.begin(), ids.end(), h.id) != ids.end()) out.push_back(&h);
        return out;
    }

    static std::vector<std::string> texts(const std::vector<Held*>& some) {
        std::vector<std::string> out;
        for (const Held* h : some) out.push_back(h->r.text);
        return out;
    }

    static std::vector<std::uint32_t> ids(const std::vector<Held*>& some) {
        std::vector<std::uint32_t> out;
        for (const Held* h : some) out.push_back(h->r.hotkey.id);
        return out;
    }

    void take_bound(const std::vector<PortalShortcut>& bound) {
        std::vector<Held*> now;
        for (const PortalShortcut& s : bound) {
            for (Held* h : of({s.id})) {
                // A hotkey that had fallen back to a grab now gives up the grab and goes back into
                // the registry as desktop-served.
                if (h->at == At::grabs) {
                    // Back from the key grabs: the desktop's presses reach it again.
                    release_key_grabs({h->r.hotkey.id});
                    hotkey_registry().entries.push_back(
                        {h->r.hotkey.id, HotkeyService::desktop, portal_key(h->r.hotkey)});
                }
                h->at = At::desktop;
                h->lost = false;
                h->trigger = s.trigger;
                now.push_back(h);
            }
        }
        // Passes the occasion of the ask, so conclude can say the hotkeys were bound again after a
        // loss.
        check(now, occasion_);
    }

    void take_changed(const std::vector<PortalShortcut>& changed) {
        std::vector<Held*> now;
        for (const PortalShortcut& s : changed)
            for (Held* h : of({s.id})) {
                h->trigger = s.trigger;
                now.push_back(h);
            }
        // With no occasion the change came from the desktop itself, so conclude says "now" and
        // prints no bound-again line.
        check(now, std::nullopt);
    }

    // The keys the desktop bound, as its own record holds them where it keeps one.
    void check(const std::vector<Held*>& some, std::optional<Occasion> occasion) {
        // With nothing to check, the record is not read at all.
        if (some.empty()) return;
        read_kde_component(KDE_COMPONENT, [this, some, occasion](Result<std::vector<KdeAction>> record) {
            // Without kglobalaccel's record the key is parsed from the portal's trigger text. With
            // kde_ off, a key of 0 is not treated as missing in conclude.
            if (!record) {
                kde_ = false;
                std::vector<Finding> findings;
                for (Held* h : some) findings.push_back({h, kde_key_of(h->trigger)});
                return conclude(findings, occasion);
            }
            kde_ = true;
            forget_stale(*record);
            auto findings = std::make_shared<std::vector<Finding>>();
            // Both are shared, so each asynchronous holder query can fill in its own finding, and
            // the last one to answer calls conclude.
            auto unsettled = std::make_shared<std::size_t>(0);
            for (Held* h : some) {
                const auto action =
                    std::find_if(record->begin(), record->end(), [&](const KdeAction& a) { return a.name == h->id; });
                // Only an action's first key is compared.
                const int key = action != record->end() && !action->keys.empty() ? action->keys.front() : 0;
                findings->push_back({h, key});
                if (key == 0) ++*unsettled;
            }
            // Example: of three hotkeys one has no key, so unsettled is 1, one holder query runs,
            // and conclude waits for its answer.
            if (*unsettled == 0) return conclude(*findings, occasion);
            // An action without a key: another program may hold the one proposed.
            for (std::size_t i = 0; i < findings->size(); ++i) {
                if ((*findings)[i].key != 0) continue;
                const int proposed = qt_key_of((*findings)[i].held->r.hotkey);
                read_kde_holders(proposed, [this, findings, unsettled, i, occasion](Result<std::vector<KdeAction>> r) {
                    // A failed holder query leaves taken false, so that hotkey is reported as
                    // keyless rather than taken.
                    if (r)
                        (*findings)[i].taken = std::any_of(r->begin(), r->end(), [](const KdeAction& a) {
                            // Only a holder in another component that holds a key counts; this
                            // program's own entry does not.
                            return a.component != KDE_COMPONENT && !a.keys.empty();
                        });
                    if (--*unsettled == 0) conclude(*findings, occasion);
                });
            }
        });
    }

    // Names the component once held under an earlier setting are taken out of the desktop's record.
    void forget_stale(const std::vector<KdeAction>& record) {
        // Every action whose name matches no current id is gathered and removed in a single call.
        QStringList stale;
        for (const KdeAction& a : record)
            if (std::none_of(held_.begin(), held_.end(), [&](const Held& h) { return h.id == a.name; }))
                stale.append(a.name);
        if (!stale.isEmpty()) forget_kde_actions(KDE_COMPONENT, stale);
    }

    std::string where_to_change() const { return kde_ ? " (" + KDE_SETTINGS + ")" : ""; }
    KeySettings settings() const { return kde_ ? KeySettings::kde : KeySettings::desktop; }

    void conclude(const std::vector<Finding>& findings, std::optional<Occasion> occasion) {
        std::vector<Held*> taken, keyless, working;
        for (const Finding& f : findings) {
            Held* h = f.held;
            if (h->at != At::desktop) continue;  // handed elsewhere meanwhile
            // Only kglobalaccel's record can show a missing key. Without it, key 0 just means an
            // unparsed trigger text, and the hotkey counts as working.
            if (f.key == 0 && kde_) {
                (f.taken ? taken : keyless).push_back(h);
                set_hotkey_status(hotkey_registry(), {h->r.name,
                                                      h->r.text,
                                                      HotkeyService::none,
                                                      {},
                                                      f.taken ? HotkeyNote::taken : HotkeyNote::no_key,
                                                      settings()});
                continue;
            }
            working.push_back(h);
            // other: the desktop bound a key that differs from the one requested.
            const bool other = f.key != 0 && f.key != qt_key_of(h->r.hotkey);
            // The key is worded as the hotkey's own text when unchanged, as kglobalaccel renders
            // it under KDE, and otherwise as the portal's trigger description.
            const std::string key = !other ? h->r.text : kde_ ? text_of(kde_key_text(f.key)) : text_of(h->trigger);
            set_hotkey_status(hotkey_registry(), {h->r.name, h->r.text, HotkeyService::desktop, key,
                                                  other ? HotkeyNote::desktop_key : HotkeyNote::none, settings()});
            // said_key keeps the same notice from repeating. It is cleared once the key matches
            // again, so a later change to another key is reported anew.
            if (other && key != h->said_key) {
                report_line(hotkeys_named({h->r.text}) + " is " + (occasion ? "" : "now ") + key +
                            " on this desktop, as set in its shortcut settings" + where_to_change());
            }
            h->said_key = other ? key : "";
        }
        // Refusals are batched into one message for taken hotkeys and one for keyless ones, each
        // worded in singular or plural.
        if (!taken.empty())
            refused_(Error::make(hotkeys_named(texts(taken)) + (taken.size() == 1 ? " is" : " are") +
                                 " taken by another program's global shortcut" + (taken.size() == 1 ? "" : "s") +
                                 "; change " + (taken.size() == 1 ? "it" : "them") + " in " + KDE_SETTINGS));
        if (!keyless.empty())
            refused_(Error::make(hotkeys_named(texts(keyless)) + (keyless.size() == 1 ? " has" : " have") +
                                 " no key in the desktop's shortcut settings; set " +
                                 (keyless.size() == 1 ? "one" : "them") + " in " + KDE_SETTINGS));
        // Only the answer to an ask made after a loss prints a bound-again line; the first start
        // and desktop-side changes print nothing here.
        if (working.empty() || !occasion) return;
        if (*occasion == Occasion::portal_left || *occasion == Occasion::backend_left)
            report_line(hotkeys_named(texts(working)) + ": bound again through the desktop after its portal" +
                        (*occasion == Occasion::backend_left ? " backend" : "") + " left the session bus");
        else if (*occasion == Occasion::back)
            report_line(hotkeys_named(texts(working)) +
                        ": bound again through the desktop, whose portal is back on the session bus");
    }

    void unbound(const std::vector<Held*>& some, const Error& why, bool no_portal) {
        if (some.empty()) return;
        // Bound again after a loss, and refused: where the desktop keeps the old keys nothing else
        // can serve them; elsewhere the key grabs keep serving. Either way the next return of the
        // portal asks again.
        if (occasion_ != Occasion::start) {
            // On a re-ask the portal's refusal is not answered with grabs: hotkeys that are still
            // grabbed keep their grab, and the rest wait for the portal's return.
            std::vector<Held*> grabbed, waiting;
            for (Held* h : some) {
                h->lost = true;
                (h->at == At::grabs ? grabbed : waiting).push_back(h);
                // Waiting hotkeys get the desktop_gone status; grabbed ones keep both their grab
                // and their status.
                if (h->at != At::grabs) {
                    h->at = At::nowhere;
                    set_hotkey_status(
                        hotkey_registry(),
                        {h->r.name, h->r.text, HotkeyService::none, {}, HotkeyNote::desktop_gone, settings()});
                }
            }
            refused_(Error::make(hotkeys_named(texts(some)) + (some.size() == 1 ? " is" : " are") +
                                 " not bound again through the desktop: " + why.message() + "; " +
                                 (some.size() == 1 ? "it is" : "they are") + " asked again once its portal is back"));
            return;
        }
        // Only on the first ask does a refusal send the refused hotkeys to key grabs.
        grab_instead(some, why, no_portal);
    }

    // Each hotkey on its own: one the X server refuses leaves the others grabbed.
    void grab_instead(const std::vector<Held*>& some, const Error& why, bool no_portal) {
        // A missing portal is not reported as a refusal of its own; it is folded into each
        // hotkey's message instead.
        if (!no_portal) refused_(why);
        // The hotkeys leave the registry first, so that grab_global_hotkeys registers them afresh.
        forget_hotkeys(hotkey_registry(), ids(some));
        const std::string no_portal_said = no_portal ? "the desktop has no global shortcuts portal; " : "";
        std::string last_refusal;
        std::vector<Held*> grabbed;
        for (Held* h : some) {
            h->at = At::nowhere;
            auto grab = grab_global_hotkeys({h->r}, hotkey_registry().handler);
            if (grab) {
                h->at = At::grabs;
                grabbed.push_back(h);
                set_hotkey_status(hotkey_registry(),
                                  {h->r.name, h->r.text, HotkeyService::key_grab, h->r.text, HotkeyNote::focus_only});
                continue;
            }
            // Served by nothing: the status says why, and where no portal offered it, that too.
            const std::string refusal = no_portal_said + grab.error().message();
            set_hotkey_status(
                hotkey_registry(),
                {h->r.name, h->r.text, HotkeyService::none, {}, HotkeyNote::refused, KeySettings::program, refusal});
            // Only consecutive identical texts are collapsed. Example: three hotkeys refused with
            // the same message yield one report.
            if (refusal == last_refusal) continue;
            last_refusal = refusal;
            refused_(Error::make(refusal));
        }
        if (grabbed.empty()) return;
        // One notice covers every hotkey that was grabbed.
        report_line(no_portal_said + key_grab_notice(texts(grabbed)));
    }

    // The portal or the desktop's backend left the bus: its session is gone without a word.
    void gone(Occasion left) {
        // With no live session (already gone, or none yet), a leaving service changes nothing.
        if (!session_) return;
        const QString stale = session_->path();
        const QString pending = session_->pending_method();
        // The session is abandoned and cleared first, so back() and the close callback both see no
        // session and may ask anew.
        session_->abandon();
        session_ = nullptr;
        std::vector<Held*> affected;
        for (Held& h : held_)
            if (h.at == At::desktop || h.at == At::asked) affected.push_back(&h);
        if (affected.empty()) return;
        const std::string what = left == Occasion::backend_left ? "the desktop portal's backend left the session bus"
                                                                : "the desktop portal left the session bus";
        if (!kde_) {
            // The key grabs serve meanwhile; the portal is asked again once it is back.
            for (Held* h : affected) h->lost = true;
            std::vector<Held*> served, asked;
            for (Held* h : affected) (h->at == At::desktop ? served : asked).push_back(h);
            // Both groups fall back to grabs. Pending hotkeys name the request that went
            // unanswered; bound ones say they stopped working.
            if (!asked.empty())
                grab_instead(asked, Error::make(what + " before it answered " + text_of(pending)), false);
            if (!served.empty())
                grab_instead(served,
                             Error::make(hotkeys_named(texts(served)) + " no longer work through the desktop: " + what),
                             false);
            return;
        }
        // kwin keeps grabbing the old session's keys, so no key grab of ours could see them: the
        // stale session is closed where it lives, and the desktop asked again at once.
        for (Held* h : affected)
            set_hotkey_status(hotkey_registry(),
                              {h->r.name, h->r.text, HotkeyService::none, {}, HotkeyNote::desktop_gone, settings()});
        // When the portal itself left, the stale session is closed through the first backend named
        // by XDG_CURRENT_DESKTOP; otherwise an empty name is passed.
        const QString backend = left == Occasion::portal_left && !backends_.empty() ? backends_.front() : QString();
        close_stale_session(stale, backend, [this, affected, left] {
            // Under KDE the hotkeys are asked again directly, not marked lost, unless a session
            // started meanwhile.
            if (!session_) ask(affected, left);
        });
    }

    void back() {
        // A live session already covers the hotkeys; otherwise only those marked lost are asked
        // again.
        if (session_) return;
        std::vector<Held*> lost;
        for (Held& h : held_)
            if (h.lost) lost.push_back(&h);
        if (!lost.empty()) ask(lost, Occasion::back);
    }

    // Filled only by the constructor and never resized, so the Held pointers kept in callbacks and
    // findings stay valid.
    std::vector<Held> held_;
    RefusalReport refused_;
    std::vector<QString> backends_;
    QPointer<ShortcutsSession> session_;
    Occasion occasion_ = Occasion::start;
    bool kde_ = false;  // kglobalaccel holds the keys the desktop bound
};

}  // namespace

// The default id keeps the bare name. Otherwise a suffix built from the preferred trigger, or the
// numeric id when there is none, is lowercased, with other characters turned into '_'. Example:
// name "show" with trigger "Ctrl+K" gives "show_ctrl_k".
QString portal_shortcut_id(const HotkeyRegistration& hotkey) {
    QString id = QString::fromStdString(hotkey.name);
    if (hotkey.hotkey.id == hotkey.default_id) return id;
    id += u'_';
    for (char c : preferred_trigger(hotkey.hotkey).value_or(std::to_string(hotkey.hotkey.id))) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        id += (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? QChar(c) : QChar(u'_');
    }
    return id;
}

// Example: "KDE:plasma" yields the backends ending in ".kde" and ".plasma"; empty parts such as
// those of "::" are skipped.
std::vector<QString> portal_backends_of(std::string_view current_desktop) {
    std::vector<QString> out;
    for (const QString& desktop :
         QString::fromUtf8(current_desktop.data(), static_cast<qsizetype>(current_desktop.size()))
             .split(u':', Qt::SkipEmptyParts))
        out.push_back(QStringLiteral("org.freedesktop.impl.portal.desktop.") + desktop.toLower());
    return out;
}

void serve_through_portal(const std::vector<HotkeyRegistration>& hotkeys, HotkeyHandler handler,
                          RefusalReport refused) {
    // Counts the hotkeys the registry accepted through the second hook.
    std::size_t taken = 0;
    const NativeHotkeyHooks hooks{[](const Hotkey& h) -> std::optional<NativeKey> {
                                      // A hotkey without a preferred trigger gets no native key
                                      // from this hook.
                                      if (!preferred_trigger(h)) return std::nullopt;
                                      return portal_key(h);
                                  },
                                  [&](NativeKey) -> Result<void> {
                                      ++taken;
                                      return {};
                                  },
                                  HotkeyService::desktop};
    // A registration failure is reported, yet the accepted prefix is still handed to the portal.
    if (auto registered = register_hotkeys(hotkey_registry(), hotkeys, std::move(handler), hooks); !registered)
        refused(registered.error());
    // The registry takes a prefix of the list: it stops at the first refusal.
    if (taken == 0) return;
    (new PortalHotkeys({hotkeys.begin(), hotkeys.begin() + static_cast<std::ptrdiff_t>(taken)}, std::move(refused)))
        ->start();
}

}  // namespace fennick::platform
