import { describe, expect, it } from 'vitest';
import defaultsSource from '../../../src/settings/defaults.cpp?raw';
import recordsSource from '../../../src/settings/settings_records.hpp?raw';
import facts from '../../../src/common/shared_facts.json';
import { defaultHotkeys, defaultTags } from './defaults';

function match(source: string, pattern: RegExp, what: string): RegExpMatchArray {
	const found = source.match(pattern);
	if (!found) throw new Error(`${what} not found: the test reads it from the C++ source`);
	return found;
}

// The native defaults are built of the shared facts that the pages take theirs from.
describe('the defaults equal the shell’s', () => {
	it('hotkeys', () => {
		const struct = match(recordsSource, /struct HotkeySettings \{([^}]*)\}/, 'struct HotkeySettings')[1];
		const fields = Array.from(struct.matchAll(/std::string (\w+);/g), (m) => m[1]);
		const body = match(
			defaultsSource,
			/HotkeySettings default_hotkey_settings\(\) \{\s*return HotkeySettings\{([^}]*)\};\s*\}/,
			'default_hotkey_settings'
		)[1];
		const used = Array.from(body.matchAll(/shared_facts::(\w+)_DEFAULT_HOTKEY/g), (m) => m[1].toLowerCase());
		expect(used).toEqual(fields);
		expect(Object.keys(defaultHotkeys)).toEqual(fields);
		expect(defaultHotkeys).toEqual(facts.default_hotkeys);
	});

	it('tags', () => {
		const body = match(defaultsSource, /AppSettings default_app_settings\(\) \{([\s\S]*?)\n\}/, 'default_app_settings')[1];
		match(body, /s\.tags\.assign\(shared_facts::DEFAULT_TAGS\.begin\(\), shared_facts::DEFAULT_TAGS\.end\(\)\);/, 'the default tags');
		expect([...defaultTags]).toEqual(facts.default_tags);
	});
});
