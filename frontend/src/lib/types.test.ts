import { describe, expect, it } from 'vitest';
import recordsSource from '../../../src/settings/settings_records.hpp?raw';
import { settings } from './testing/fixtures';

// The members of each C++ settings record, in order: the keys of its JSON form.
const records = new Map(
	Array.from(recordsSource.matchAll(/struct (\w+) \{([\s\S]*?)\n\};/g), (m) => [
		m[1],
		Array.from(m[2].matchAll(/^\s*([\w:]+(?:<[\w:<>]+>)?)\s+(\w+)(?:\s*=[^;(]*)?;/gm), (f) => ({ type: f[1], key: f[2] }))
	])
);

// A member's type, or the type of its list's elements.
const elementType = (type: string) => type.replace(/^std::vector<(\w+)>$/, '$1');

// Each key a record has on one side and not on the other, as "Record.key".
function differences(name: string, value: unknown): string[] {
	const fields = records.get(name);
	if (!fields) throw new Error(`struct ${name} not found in src/settings/settings_records.hpp`);
	const sample = (Array.isArray(value) ? value[0] : value) as Record<string, unknown>;
	const native = fields.map((f) => f.key);
	const pages = Object.keys(sample);
	return [
		...native.filter((key) => !pages.includes(key)).map((key) => `${name}.${key} is not in the pages' record (types.ts)`),
		...pages.filter((key) => !native.includes(key)).map((key) => `${name}.${key} is not in the native record`),
		...fields.flatMap((f) =>
			records.has(elementType(f.type)) && f.key in sample ? differences(elementType(f.type), sample[f.key]) : []
		)
	];
}

describe('the settings record', () => {
	it('has the same fields in types.ts as the native record (the fixture is typed by types.ts)', () => {
		expect(differences('AppSettings', settings())).toEqual([]);
	});
});
