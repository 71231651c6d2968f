import { describe, expect, it } from 'vitest';
import {
	ensureActivePrompt,
	formatHotkey,
	hotkeyKey,
	mergeGeneral,
	mergePrompts,
	modelChoices,
	modelLabel,
	normaliseKey,
	normaliseProcessors,
	parseTags,
	processorOptions
} from './settings-form';
import { noneProcessor } from './shared-facts';
import { processor, settings } from './testing/fixtures';
import type { AppSettings } from './types';

describe('parseTags', () => {
	it.each([
		['', []],
		[' , ,, ', []],
		['#, ##,###', []],
		['思想, 方法', ['思想', '方法']],
		['#思想,##方法', ['思想', '方法']],
		['# 想法', [' 想法']],
		['a, a, b', ['a', 'a', 'b']],
		['思想，方法', ['思想，方法']],
		['  two words ', ['two words']]
	])('%j gives %j', (text, tags) => {
		expect(parseTags(text)).toEqual(tags);
	});
});

describe('normaliseKey and formatHotkey', () => {
	it.each([
		['Control', null],
		['Shift', null],
		['Alt', null],
		['Meta', null],
		['Process', null],
		['Unidentified', null],
		[' ', null],
		['', null],
		['Spacebar', null],
		['Space', null],
		['AltGraph', 'AltGraph'],
		['CapsLock', 'CapsLock'],
		['control', 'control'],
		['f12', 'F12'],
		['F5', 'F5'],
		['F100', 'F100'],
		['Digit0', '0'],
		['Numpad9', 'Num9'],
		['NumpadEnter', 'NumpadEnter'],
		['NumpadAdd', 'NumpadAdd'],
		['Escape', 'Escape'],
		['Tab', 'Tab'],
		['a', 'A'],
		['!', '!'],
		['  k  ', 'K'],
		[' Enter ', 'Enter']
	])('%j gives %j', (name, key) => {
		expect(normaliseKey(name)).toBe(key);
		expect(formatHotkey(name)).toBe(key === null ? null : `Ctrl+Alt+${key}`);
	});
});

describe('hotkeyKey', () => {
	it.each([
		['Ctrl+Alt+J', undefined, 'J'],
		['', undefined, 'J'],
		['Ctrl+Alt', 'V', 'V'],
		['+++', undefined, 'J'],
		['CONTROL+ALT+k', undefined, 'k'],
		['Ctrl+Shift+K', undefined, 'Shift'],
		['ctrl+alt+f5', undefined, 'f5'],
		[' Ctrl + Alt + Space ', undefined, 'Space']
	])('%j with fallback %j gives %j', (stored, fallback, key) => {
		expect(hotkeyKey(stored, fallback)).toBe(key);
	});
});

describe('model choices', () => {
	it('offers the table for a listed model and leads with a custom entry otherwise', () => {
		expect(modelChoices('deepseek-v4-pro').map((m) => m.id)).toEqual([
			'deepseek-v4-flash',
			'deepseek-v4-pro',
			'deepseek-chat',
			'deepseek-reasoner'
		]);
		const custom = modelChoices('my-model');
		expect(custom).toHaveLength(5);
		expect(modelLabel(custom[0])).toBe('自定义：my-model（当前配置）');
		expect(modelLabel(custom[1])).toBe('DeepSeek V4 Flash（默认，轻量快速）');
		expect(modelChoices('')[0].name).toBe('自定义：');
	});
});

describe('ensureActivePrompt', () => {
	it('returns the record itself when the active id names a prompt', () => {
		const s = settings();
		expect(ensureActivePrompt(s)).toBe(s);
	});

	it.each([
		[[{ id: 'a', name: 'A', description: null, body: '' }], 'a'],
		[[], '']
	])('falls back to the first prompt (%j)', (prompts, expected) => {
		const s = settings();
		s.ai.prompts = prompts;
		s.ai.active_prompt_id = 'missing';
		const out = ensureActivePrompt(s);
		expect(out.ai.active_prompt_id).toBe(expected);
		expect(s.ai.active_prompt_id).toBe('missing');
	});
});

describe('processorOptions and normaliseProcessors', () => {
	it('offers the reserved pair first, then enabled items, never auto or none again', () => {
		const p = settings().processors;
		p.items.push(processor('auto', { name: 'other auto' }), processor('off', { enabled: false }));
		expect(processorOptions(p)).toEqual([
			{ id: 'auto', name: '自动判断' },
			{ id: 'none', name: '不处理' },
			{ id: 'thought_card', name: '思想卡片' },
			{ id: 'method_summary', name: '方法论总结' }
		]);
	});

	it('gives exactly the two reserved choices without enabled items', () => {
		const p = { ...settings().processors, items: [processor('x', { enabled: false })] };
		expect(processorOptions(p).map((c) => c.id)).toEqual(['auto', 'none']);
	});

	it.each([
		['thought_card', 'thought_card'],
		['none', 'none'],
		['auto', 'auto'],
		['', 'auto'],
		['missing', 'auto'],
		['disabled', 'auto']
	])('keeps default %j as %j', (id, expected) => {
		const p = settings().processors;
		p.items.push(processor('disabled', { enabled: false }));
		p.default_manual_processor_id = id;
		p.default_quick_append_processor_id = id;
		const out = normaliseProcessors(p);
		expect(Object.keys(out)).toEqual(['default_manual_processor_id', 'default_quick_append_processor_id', 'items']);
		expect(out.default_manual_processor_id).toBe(expected);
		expect(out.default_quick_append_processor_id).toBe(expected);
		expect(out.items).toEqual(p.items);
		expect(out.items[2].default_tags).not.toBe(p.items[2].default_tags);
	});
});

describe('mergeGeneral', () => {
	function pair() {
		const fresh = settings();
		fresh.ai.prompts.push({ id: 'second', name: 'S', description: null, body: 'b' });
		fresh.tags = ['fresh'];
		(fresh as unknown as Record<string, unknown>).extra = 'kept';
		const page = settings();
		page.save_dir = '/page';
		page.hotkeys.show_capture = 'Ctrl+Alt+K';
		page.tags = ['page'];
		page.ai.enabled = false;
		page.ai.api_key = 'key';
		page.ai.model = 'deepseek-v4-pro';
		page.ai.active_prompt_id = 'second';
		page.ai.prompts = [];
		page.daily_summary = { enabled: false, run_after: '07:30' };
		page.processors.default_manual_processor_id = 'thought_card';
		page.processors.items[2].enabled = false;
		return { fresh, page };
	}

	it('takes the general fields from the page and the rest from the fresh record', () => {
		const { fresh, page } = pair();
		const out = mergeGeneral(fresh, page, false);
		expect(out.save_dir).toBe('/page');
		expect(out.hotkeys.show_capture).toBe('Ctrl+Alt+K');
		expect(out.tags).toEqual(['page']);
		expect(out.ai).toMatchObject({ enabled: false, api_key: 'key', model: 'deepseek-v4-pro', active_prompt_id: 'second' });
		expect(out.ai.prompts).toEqual(fresh.ai.prompts);
		expect(out.daily_summary).toEqual({ enabled: false, run_after: '07:30' });
		expect(out.processors).toEqual(fresh.processors);
		expect((out as unknown as Record<string, unknown>).extra).toBe('kept');
	});

	it('keeps the active prompt only when the fresh prompts hold it', () => {
		const { fresh, page } = pair();
		page.ai.active_prompt_id = 'gone';
		expect(mergeGeneral(fresh, page, false).ai.active_prompt_id).toBe('long-content-default');
		fresh.ai.prompts = [];
		expect(mergeGeneral(fresh, page, false).ai.active_prompt_id).toBe('');
	});

	it('stores the page processors, normalised, when they were edited', () => {
		const { fresh, page } = pair();
		const out = mergeGeneral(fresh, page, true);
		expect(out.processors.items[2].enabled).toBe(false);
		expect(out.processors.default_manual_processor_id).toBe('auto');
	});

	it('leaves its arguments untouched', () => {
		const { fresh, page } = pair();
		const before = JSON.stringify([fresh, page]);
		mergeGeneral(fresh, page, true);
		expect(JSON.stringify([fresh, page])).toBe(before);
	});
});

describe('mergePrompts', () => {
	it('takes prompts and active id from the page and everything else fresh', () => {
		const fresh = settings();
		fresh.save_dir = '/fresh';
		fresh.ai.model = 'deepseek-chat';
		const page = settings();
		page.save_dir = '/page';
		page.ai.model = 'deepseek-v4-pro';
		page.ai.prompts = [{ id: 'p', name: 'P', description: 'd', body: 'x' }];
		page.ai.active_prompt_id = 'p';
		page.processors.items[3].prompt = 'edited';
		const out = mergePrompts(fresh, page, false);
		expect(out.save_dir).toBe('/fresh');
		expect(out.ai.model).toBe('deepseek-chat');
		expect(out.ai.prompts).toEqual(page.ai.prompts);
		expect(out.ai.active_prompt_id).toBe('p');
		expect(out.processors).toEqual(fresh.processors);
		expect(mergePrompts(fresh, page, true).processors.items[3].prompt).toBe('edited');
	});

	it('checks the active id against the page prompts', () => {
		const page = settings();
		page.ai.prompts = [];
		expect(mergePrompts(settings(), page, false).ai.active_prompt_id).toBe('');
	});
});

describe('the merges, field by field', () => {
	type Source = 'page' | 'fresh' | 'page when its processors were edited';
	// Where each field of the stored record comes from. A field missing here is one that a save could
	// drop without anyone deciding it: name it, as merged from the page or as passed through (fresh).
	const sources: Record<string, { mergeGeneral: Source; mergePrompts: Source }> = {
		save_dir: { mergeGeneral: 'page', mergePrompts: 'fresh' },
		'hotkeys.show_capture': { mergeGeneral: 'page', mergePrompts: 'fresh' },
		'hotkeys.quick_append_clipboard': { mergeGeneral: 'page', mergePrompts: 'fresh' },
		tags: { mergeGeneral: 'page', mergePrompts: 'fresh' },
		'ai.enabled': { mergeGeneral: 'page', mergePrompts: 'fresh' },
		'ai.api_key': { mergeGeneral: 'page', mergePrompts: 'fresh' },
		'ai.model': { mergeGeneral: 'page', mergePrompts: 'fresh' },
		'ai.active_prompt_id': { mergeGeneral: 'page', mergePrompts: 'page' },
		'ai.prompts': { mergeGeneral: 'fresh', mergePrompts: 'page' },
		'processors.default_manual_processor_id': {
			mergeGeneral: 'page when its processors were edited',
			mergePrompts: 'page when its processors were edited'
		},
		'processors.default_quick_append_processor_id': {
			mergeGeneral: 'page when its processors were edited',
			mergePrompts: 'page when its processors were edited'
		},
		'processors.items': {
			mergeGeneral: 'page when its processors were edited',
			mergePrompts: 'page when its processors were edited'
		},
		'daily_summary.enabled': { mergeGeneral: 'page', mergePrompts: 'fresh' },
		'daily_summary.run_after': { mergeGeneral: 'page', mergePrompts: 'fresh' }
	};
	const merges = { mergeGeneral, mergePrompts };

	// Nested records are walked; a list or a plain value is one field.
	function fieldPaths(value: object, prefix = ''): string[] {
		return Object.entries(value).flatMap(([key, v]) =>
			v !== null && typeof v === 'object' && !Array.isArray(v) ? fieldPaths(v, `${prefix}${key}.`) : [`${prefix}${key}`]
		);
	}
	const fieldAt = (record: AppSettings, path: string) =>
		path.split('.').reduce<unknown>((v, key) => (v as Record<string, unknown>)[key], record);

	function edited(value: unknown): unknown {
		if (typeof value === 'string') return `${value}, edited`;
		if (typeof value === 'boolean') return !value;
		if (value === null) return 'set';
		if (Array.isArray(value)) return value.map(edited);
		return Object.fromEntries(Object.entries(value as object).map(([key, v]) => [key, edited(v)]));
	}

	// A page record that differs from the fresh one in every field, yet passes what the merges
	// check: its active prompt is in both prompt lists, its default processors are offered.
	function apart() {
		const fresh = settings();
		const second = { id: 'second', name: 'S', description: null, body: 'b' };
		fresh.ai.prompts.push(second);
		const page = edited(fresh) as AppSettings;
		page.ai.prompts.push({ ...second });
		page.ai.active_prompt_id = second.id;
		page.processors.default_manual_processor_id = noneProcessor.id;
		page.processors.default_quick_append_processor_id = noneProcessor.id;
		return { fresh, page };
	}

	it('name every field of the record as merged from the page or passed through', () => {
		const fields = fieldPaths(settings());
		const named = Object.keys(sources);
		expect(fields.filter((path) => !named.includes(path)), 'neither merged nor named as passed through').toEqual([]);
		expect(named.filter((path) => !fields.includes(path)), 'named, but not fields of the record').toEqual([]);
	});

	it('are tried on records that differ in every field', () => {
		const { fresh, page } = apart();
		const same = fieldPaths(fresh).filter(
			(path) => JSON.stringify(fieldAt(fresh, path)) === JSON.stringify(fieldAt(page, path))
		);
		expect(same).toEqual([]);
	});

	const cases = Object.entries(sources).flatMap(([path, by]) =>
		(['mergeGeneral', 'mergePrompts'] as const).flatMap((merge) =>
			[false, true].map((processorsEdited) => ({ path, merge, processorsEdited, source: by[merge] }))
		)
	);
	it.each(cases)('$merge takes $path from the $source (processors edited: $processorsEdited)', (c) => {
		const { fresh, page } = apart();
		const out = merges[c.merge](fresh, page, c.processorsEdited);
		const fromPage = c.source === 'page' || (c.source === 'page when its processors were edited' && c.processorsEdited);
		expect(fieldAt(out, c.path)).toEqual(fieldAt(fromPage ? page : fresh, c.path));
	});
});
