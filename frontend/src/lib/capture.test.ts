import { describe, expect, it } from 'vitest';
import {
	captureChoices,
	collectTags,
	hashtags,
	imagesSavedStatus,
	inboxCountStatus,
	isImagePath,
	normaliseTag,
	RecordKeys,
	recordMeta,
	shownAttachments,
	tagsAfterSave,
	textAfterSave,
	toggledTags
} from './capture';
import { processor, record, settings } from './testing/fixtures';
import tagsTestSource from '../../../tests/note_format/tags_test.cpp?raw';

describe('normaliseTag', () => {
	it.each([
		['思想', '思想'],
		['  #思想 ', '思想'],
		['###方法', '方法'],
		['# 想法', '想法'],
		['#', null],
		['', null],
		['two words', null],
		['a\u3000b', null],
		['a\u00a0b', null],
		['\u3000#读书\u3000', '读书']
	])('%j gives %j', (text, tag) => {
		expect(normaliseTag(text)).toBe(tag);
	});
});

describe('normaliseTag is the native tag rule', () => {
	// The cases of the native rule's own table (C++ string literals, whose escapes here are JSON's).
	const table = tagsTestSource.match(/TEST\(NormalizeTag, Table\)[\s\S]*?const Case cases\[\] = \{([\s\S]*?)\n\s*\};/);
	if (!table) throw new Error('the table of TEST(NormalizeTag, Table) not found in tests/note_format/tags_test.cpp');
	const literal = /"(?:[^"\\]|\\.)*"/.source;
	const cases = Array.from(
		table[1].matchAll(new RegExp(`\\{\\s*(${literal}),\\s*(${literal}|std::nullopt)\\s*\\}`, 'g')),
		(m): [string, string | null] => [JSON.parse(m[1]), m[2] === 'std::nullopt' ? null : JSON.parse(m[2])]
	);
	if (cases.length === 0) throw new Error('no cases read from TEST(NormalizeTag, Table)');

	it.each(cases)('%j gives %j', (text, tag) => {
		expect(normaliseTag(text)).toBe(tag);
	});
});

describe('hashtags', () => {
	it.each([
		['a#b', []],
		['（#读书）', ['读书']],
		['#读书.md', ['读书']],
		['#2024-01', ['2024-01']],
		['#', []],
		['##想法', []],
		['#想法#读书', ['想法']],
		['first line\n#second', ['second']],
		['x\u3000#全角 y\u00a0#nbsp', ['全角', 'nbsp']],
		['(#a) [#b] {#c} 【#d】 《#e》 「#f」 『#g』 “#h” ‘#i’', ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i']],
		['#snake_case #Ünïcode #٣', ['snake_case', 'Ünïcode', '٣']],
		['word,#no', []]
	])('%j gives %j', (text, tags) => {
		expect(hashtags(text)).toEqual(tags);
	});
});

describe('collectTags', () => {
	it.each([
		[['思想'], '读书 #思想 #方法', ['思想', '方法']],
		[[], '', []],
		[['# 想法', '#想法'], '', ['想法']],
		[['b', 'a'], '#a #c', ['b', 'a', 'c']]
	])('selected %j and %j give %j', (selected, text, tags) => {
		expect(collectTags(selected, text)).toEqual(tags);
	});
});

describe('toggledTags', () => {
	it.each([
		[[], 'a', ['a']],
		[['a', 'b'], 'a', ['b']],
		[['a', 'b', 'a'], 'a', ['b']],
		[['b'], 'a', ['b', 'a']]
	])('%j toggling %j gives %j', (selected, tag, out) => {
		expect(toggledTags(selected, tag)).toEqual(out);
	});
});

describe('isImagePath', () => {
	it.each([
		['/a/b.png', true],
		['/a/B.PNG', true],
		['c:\\x\\y.JpEg', true],
		['a.jpg', true],
		['a.gif', true],
		['a.webp', true],
		['a.bmp', true],
		['a.txt', false],
		['png', false],
		['a.png.txt', false],
		['a.svg', false]
	])('%j is %j', (path, yes) => {
		expect(isImagePath(path)).toBe(yes);
	});
});

describe('imagesSavedStatus', () => {
	it.each([
		[1, 'none', '已保存图片'],
		[2, 'none', '已保存 2 张图片'],
		[1, 'auto', '已保存图片，未进行文字处理'],
		[3, 'thought_card', '已保存 3 张图片，未进行文字处理']
	])('%i images with %j', (n, id, text) => {
		expect(imagesSavedStatus(n, id)).toBe(text);
	});
});

describe('captureChoices', () => {
	it('offers the stored tags and the enabled processors after the reserved pair', () => {
		const s = settings();
		s.processors.items.push(processor('auto', { name: 'renamed' }), processor('off', { enabled: false }));
		s.processors.default_manual_processor_id = 'method_summary';
		expect(captureChoices(s)).toEqual({
			tagChoices: ['思想', '方法'],
			processorChoices: [
				{ id: 'auto', name: '自动判断' },
				{ id: 'none', name: '不处理' },
				{ id: 'thought_card', name: '思想卡片' },
				{ id: 'method_summary', name: '方法论总结' }
			],
			processorId: 'method_summary'
		});
	});

	it.each([
		['', 'auto'],
		['none', 'none'],
		['off', 'auto'],
		['missing', 'auto']
	])('preselects %j as %j', (wanted, chosen) => {
		const s = settings();
		s.processors.items.push(processor('off', { enabled: false }));
		s.processors.default_manual_processor_id = wanted;
		expect(captureChoices(s).processorId).toBe(chosen);
	});

	it.each([
		['no answer', null],
		['no tags', { processors: settings().processors }],
		['no processors', { tags: ['x'] }],
		['no default id', { tags: ['x'], processors: { items: [] } }]
	])('falls back when the answer has %s', (_name, answer) => {
		const choices = captureChoices(answer);
		expect(choices.tagChoices).toEqual(['思想', '方法', '行为', '表达', '技巧', '科研']);
		expect(choices.processorChoices.map((c) => c.id)).toEqual(['auto', 'none']);
		expect(choices.processorId).toBe('auto');
	});

	it('shows the built-in tags for an empty tag list, stored tags as they are', () => {
		expect(captureChoices(settings({ tags: [] })).tagChoices).toHaveLength(6);
		expect(captureChoices(settings({ tags: ['# 想法', '#想法'] })).tagChoices).toEqual(['# 想法', '#想法']);
	});
});

describe('clearing after a save', () => {
	it.each([
		['abc', 'abc', ''],
		['abc', 'abc more', ' more'],
		['abc', 'xbc', 'xbc'],
		['', 'typed', 'typed'],
		['', '', ''],
		['abc', '', '']
	])('sent %j, now %j, keeps %j', (sent, now, kept) => {
		expect(textAfterSave(sent, now)).toBe(kept);
	});

	it('keeps only the tags switched on while the save ran', () => {
		expect(tagsAfterSave(['a', 'b'], ['a', 'b', 'c'])).toEqual(['c']);
		expect(tagsAfterSave(['a'], [])).toEqual([]);
	});
});

describe('today view helpers', () => {
	it.each([
		[{}, '09:15'],
		[{ is_long: true }, '09:15 · 长文本'],
		[{ has_attachment: true }, '09:15 · 附件'],
		[{ is_long: true, has_attachment: true }, '09:15 · 长文本 · 附件']
	])('meta of %j is %j', (overrides, meta) => {
		expect(recordMeta(record('a', overrides))).toBe(meta);
	});

	it('shows only attachments with a file path', () => {
		const r = record('a', {
			attachments: [
				{ obsidian_path: 'x.png', file_path: null },
				{ obsidian_path: 'attachments/y.png', file_path: '/n/attachments/y.png' },
				{ obsidian_path: 'z.png', file_path: '' }
			]
		});
		expect(shownAttachments(r).map((a) => a.obsidian_path)).toEqual(['attachments/y.png']);
	});

	it('tells equal ids apart by occurrence', () => {
		const records = [record('a'), record('b'), record('a'), record('a')];
		const keys = [0, 1, 2, 3].map((i) => new RecordKeys(records).key(i));
		expect(keys).toEqual(['a#0', 'b#0', 'a#1', 'a#2']);
		expect(new Set(keys).size).toBe(4);
	});

	it('works keys out only as far as asked, the same in any order', () => {
		const records = [record('a'), record('b'), record('a'), record('c'), record('a')];
		const keys = new RecordKeys(records);
		expect(keys.known).toBe(0);
		expect(keys.key(2)).toBe('a#1');
		expect(keys.known).toBe(3);
		expect(keys.key(0)).toBe('a#0');
		expect(keys.key(4)).toBe('a#2');
		expect(keys.known).toBe(5);
		expect(keys.key(5)).toBeUndefined();
		expect(keys.known).toBe(5);
	});

	it.each([
		[0, '今天还没有记录'],
		[3, '今日 3 条']
	])('count %i reads %j', (n, text) => {
		expect(inboxCountStatus(n)).toBe(text);
	});
});
