#include "settings/settings_file.hpp"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "common/diagnostics.hpp"
#include "common/text.hpp"
#include "common/utf8_path.hpp"
#include "platform/credential_store.hpp"
#include "platform/file_io.hpp"
#include "platform/known_folders.hpp"
#include "settings/defaults.hpp"
#include "settings/settings_json.hpp"

namespace fennick {
namespace {

namespace fs = std::filesystem;

struct SettingsText {
    std::string text;
    file_io::FileStamp stamp;  // of the file that was read
};

// Reads at most max_settings_bytes; a bigger file is refused before it fills memory.
Result<SettingsText> read_settings_text(const fs::path& path) {
    // A pipe or device in place of the file must not stall every load.
    auto opened = file_io::open_file(path, file_io::OpenMode::read);
    if (!opened) return std::move(opened).error().context("cannot read " + path_text(path));
    file_io::File& file = *opened;
    const auto too_large = [&] {
        return Error::make("the file is larger than " + std::to_string(MAX_SETTINGS_BYTES) + " bytes")
            .context("cannot parse " + path_text(path));
    };
    auto stamp = file_io::file_stamp(file);
    if (!stamp) return std::move(stamp).error().context("cannot read " + path_text(path));
    if (stamp->size > MAX_SETTINGS_BYTES) return too_large();
    std::string out;
    char buf[65536];
    while (true) {
        auto n = file_io::read_some(file, buf, sizeof buf);
        if (!n) return std::move(n).error().context("cannot read " + path_text(path));
        if (*n == 0) break;
        if (out.size() + *n > MAX_SETTINGS_BYTES) return too_large();
        out.append(buf, *n);
    }
    if (!text::is_valid_utf8(out))
        return Error::make("stream did not contain valid UTF-8").context("cannot read " + path_text(path));
    return SettingsText{std::move(out), *stamp};
}

// The last file parsed, kept while it is unchanged: a load then costs one stat instead of a read
// and a parse. Its change time is compared too, as tools that copy or touch a file set its
// modification time back but never that. A file changed less than RECENT ago is not kept: a second
// change within one tick of the file system's clock, of the same size, would leave both times as
// they were.
struct ParsedFile {
    fs::path path;
    file_io::FileStamp stamp;
    AppSettings settings;  // migrated; the key only when the file holds one
};
std::mutex parsed_mutex;
std::optional<ParsedFile> parsed;
constexpr std::chrono::seconds RECENT{2};

bool changed_recently(const file_io::FileStamp& stamp) {
    using namespace std::chrono;
    const auto now = duration_cast<seconds>(system_clock::now().time_since_epoch());
    const auto latest = duration_cast<seconds>(nanoseconds(std::max(stamp.modified_ns, stamp.changed_ns)));
    return latest >= now - RECENT;
}

std::optional<AppSettings> kept_copy(const fs::path& path, const file_io::FileStamp& stamp) {
    std::lock_guard lock(parsed_mutex);
    if (parsed && parsed->path == path && parsed->stamp == stamp) return parsed->settings;
    return std::nullopt;
}

void keep_copy(const fs::path& path, const file_io::FileStamp& stamp, const AppSettings& settings) {
    std::lock_guard lock(parsed_mutex);
    if (!keep_recently_changed_settings.load() && changed_recently(stamp)) {
        parsed.reset();
        return;
    }
    parsed = ParsedFile{path, stamp, settings};
}

}  // namespace

void fill_api_key_from_store(AppSettings& settings) {
    if (settings.ai.api_key) return;  // a key in the file, even an empty one, wins
    auto stored = platform::read_api_key_credential();
    if (!stored) {
        // Not an error for the caller: the key falls back to the environment. Say why, though, so
        // that "no key" and "store unavailable" can be told apart. The text never holds a key.
        report_line("cannot read the API key from the credential store: " + stored.error().full());
        return;
    }
    if (*stored) settings.ai.api_key = std::move(**stored);
}

namespace {

// A refusal is also written to standard error, as a failed read is: the page that asked may be
// gone by the time it is answered. The text never holds the key.
Result<void> store_api_key(const std::optional<std::string>& key) {
    Result<void> stored =
        key && !text::is_blank(*key)
            ? platform::write_api_key_credential(*key).context("cannot store the API key in the credential store")
            : platform::remove_api_key_credential().context("cannot remove the API key from the credential store");
    if (!stored) report_line(stored.error().full());
    return stored;
}

}  // namespace

Result<fs::path> settings_path() {
    auto base = platform::roaming_app_data_dir();
    if (!base) return fail("cannot resolve config directory");
    return *base / "Fennick" / "settings.json";
}

void migrate_settings(AppSettings& s) {
    // An old default that clashes with the system.
    if (text::trim(s.hotkeys.show_capture) == "Ctrl+Alt+Space")
        s.hotkeys.show_capture = default_hotkey_settings().show_capture;
    // Processors: the built-in list when there is none, "auto" for blank default ids.
    if (s.processors.items.empty()) s.processors = default_processor_settings();
    if (text::is_blank(s.processors.default_manual_processor_id))
        s.processors.default_manual_processor_id = AUTO_PROCESSOR_ID;
    if (text::is_blank(s.processors.default_quick_append_processor_id))
        s.processors.default_quick_append_processor_id = AUTO_PROCESSOR_ID;
    // A blank summary time gets the default one.
    if (text::is_blank(s.daily_summary.run_after)) s.daily_summary.run_after = "00:10";
    // The review column was dropped from the action breakdown; longest old list first, before the
    // table paragraph below.
    constexpr std::string_view new_columns = "目标、下一步行动、依赖、风险";
    for (auto& item : s.processors.items) {
        if (item.id != ACTION_BREAKDOWN_ID) continue;
        item.prompt = text::replace_all(item.prompt, "目标、下一步行动、依赖、风险、复盘时间", new_columns);
        item.prompt = text::replace_all(item.prompt, "目标、下一步行动、依赖、风险，复盘时间", new_columns);
        item.prompt = text::replace_all(item.prompt, "目标、下一步行动、依赖、风险、复盘", new_columns);
    }
    // Built-in prompts from before the table paragraph get it.
    constexpr std::string_view marker = "表格格式要求";
    for (auto& prompt : s.ai.prompts) {
        if (prompt.id == LONG_CONTENT_PROMPT_ID && prompt.body.find(marker) == std::string::npos)
            prompt.body += TABLE_FORMAT_RULES;
    }
    for (auto& item : s.processors.items) {
        const bool builtin = std::find(BUILT_IN_PROMPT_PROCESSOR_IDS.begin(), BUILT_IN_PROMPT_PROCESSOR_IDS.end(),
                                       item.id) != BUILT_IN_PROMPT_PROCESSOR_IDS.end();
        if (builtin && !text::is_blank(item.prompt) && item.prompt.find(marker) == std::string::npos)
            item.prompt += TABLE_FORMAT_RULES;
    }
}

Result<AppSettings> load_settings(const fs::path& path, StoredKey key) {
    auto stamp = file_io::file_stamp(path);
    if (!stamp) return default_app_settings();

    std::optional<AppSettings> settings = kept_copy(path, *stamp);
    if (!settings) {
        FENNICK_TRY_ASSIGN(const auto text, read_settings_text(path));
        auto read = parse_settings_json(text.text);
        if (!read) return std::move(read).context("cannot parse " + path_text(path));
        migrate_settings(*read);
        keep_copy(path, text.stamp, *read);
        settings = std::move(*read);
    }
    if (key == StoredKey::read) fill_api_key_from_store(*settings);
    return std::move(*settings);
}

Result<AppSettings> load_user_settings(StoredKey key) {
    FENNICK_TRY_ASSIGN(const fs::path path, settings_path());
    return load_settings(path, key);
}

Result<void> save_settings_file(const fs::path& path, const AppSettings& settings) {
    if (path.has_parent_path()) {
        FENNICK_TRY(
            file_io::create_folders(path.parent_path()).context("cannot create " + path_text(path.parent_path())));
    }
    FENNICK_TRY(store_api_key(settings.ai.api_key));

    AppSettings copy = settings;
    copy.ai.api_key.reset();
    std::string bytes;
    try {
        bytes = write_settings_pretty(copy);
    } catch (const std::exception& e) {
        return Error::make(e.what()).context("cannot serialize settings");
    }
    // Through a link to its target and with the file's mode kept, as a hand-made setup expects.
    return file_io::replace_file_atomically(path, bytes).context("cannot write " + path_text(path));
}

}  // namespace fennick
