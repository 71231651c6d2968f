import { describe, expect, it } from 'vitest';
import defaultsSource from '../../../src/settings/defaults.cpp?raw';
import recordsSource from '../../../src/settings/settings_records.hpp?raw';
import { defaultHotkeys, defaultTags } from './defaults';

// The string literals of a C++ brace list, in order (the defaults hold no escapes).
const literals = (list: string) => Array.from(list.matchAll(/"([^"\\]*)"/g), (m) => m[1]);

function match(source: string, pattern: RegExp, what: string): RegExpMatchArray {
	const found = source.match(pattern);
	if (!found) throw new Error(`${what} not found: the test reads it from the C++ source`);
	return found;
}

describe('the defaults equal the shell’s', () => {
	it('hotkeys', () => {
		const struct = match(recordsSource, /struct HotkeySettings \{([^}]*)\}/, 'struct HotkeySettings')[1];
		const fields = Array.from(struct.matchAll(/std::string (\w+);/g), (m) => m[1]);
		const body = match(
			defaultsSource,
			/HotkeySettings default_hotkey_settings\(\) \{\s*return HotkeySettings\{([^}]*)\};\s*\}/,
			'default_hotkey_settings'
		)[1];
		const values = literals(body);
		expect(fields).toHaveLength(values.length);
		expect(Object.fromEntries(fields.map((field, i) => [field, values[i]]))).toEqual(defaultHotkeys);
	});

	it('tags', () => {
		const body = match(defaultsSource, /AppSettings default_app_settings\(\) \{([\s\S]*?)\n\}/, 'default_app_settings')[1];
		const list = match(body, /s\.tags = \{([^}]*)\};/, 'the default tags')[1];
		expect(literals(list)).toEqual([...defaultTags]);
	});
});
