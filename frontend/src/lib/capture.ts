// Pure rules of the capture page and its today view.
import { defaultTags } from './defaults';
import { baseProcessorChoices, isReservedProcessor } from './settings-form';
import { autoProcessor, imageExtensions, noneProcessor } from './shared-facts';
import type { Choice, InboxAttachment, InboxRecord, TodayInbox } from './types';

// White space is Unicode's, as on the native side (JavaScript's trim and \s differ at U+0085 and U+FEFF).
const EDGE_WHITE_SPACE = /^\p{White_Space}+|\p{White_Space}+$/gu;
const trimmed = (text: string) => text.replace(EDGE_WHITE_SPACE, '');

/** The native tag rule: trim, drop every leading "#", trim again; no tag when empty or holding white space. */
export function normaliseTag(text: string): string | null {
	const tag = trimmed(trimmed(text).replace(/^#+/, ''));
	if (tag === '' || /\p{White_Space}/u.test(tag)) return null;
	return tag;
}

const HASHTAG = /(?:^|(?<=[\s([{（【《「『“‘]))#([\p{Script=Han}\p{L}\p{N}_-]+)/gu;

export function hashtags(text: string): string[] {
	return Array.from(text.matchAll(HASHTAG), (match) => match[1]);
}

export function collectTags(selected: readonly string[], text: string): string[] {
	const tags: string[] = [];
	for (const candidate of [...selected, ...hashtags(text)]) {
		const tag = normaliseTag(candidate);
		if (tag !== null && !tags.includes(tag)) tags.push(tag);
	}
	return tags;
}

export function toggledTags(selected: readonly string[], tag: string): string[] {
	return selected.includes(tag) ? selected.filter((t) => t !== tag) : [...selected, tag];
}

export function isImagePath(path: string): boolean {
	const dot = path.lastIndexOf('.');
	return dot >= 0 && imageExtensions.includes(path.slice(dot + 1).toLowerCase());
}

export function imagesSavedStatus(count: number, processorId: string): string {
	const saved = count === 1 ? '已保存图片' : `已保存 ${count} 张图片`;
	return processorId === noneProcessor.id ? saved : `${saved}，未进行文字处理`;
}

export interface CaptureChoices {
	tagChoices: string[];
	processorChoices: Choice[];
	processorId: string;
}

export const fallbackChoices = (): CaptureChoices => ({
	tagChoices: [...defaultTags],
	processorChoices: baseProcessorChoices.map((choice) => ({ ...choice })),
	processorId: autoProcessor.id
});

/** What the capture pane offers for a settings answer; the fallback when a needed field is missing. */
export function captureChoices(settings: unknown): CaptureChoices {
	const s = settings as {
		tags?: unknown;
		processors?: { items?: unknown; default_manual_processor_id?: unknown };
	} | null;
	const items = s?.processors?.items;
	const wantedId = s?.processors?.default_manual_processor_id;
	if (!s || !Array.isArray(s.tags) || !Array.isArray(items) || typeof wantedId !== 'string') {
		return fallbackChoices();
	}
	const tagChoices = s.tags.length > 0 ? s.tags.map((tag) => String(tag)) : [...defaultTags];
	const processorChoices = baseProcessorChoices.map((choice) => ({ ...choice }));
	for (const item of items as { id?: unknown; name?: unknown; enabled?: unknown }[]) {
		if (!item || item.enabled !== true || typeof item.id !== 'string') continue;
		if (isReservedProcessor(item.id)) continue;
		processorChoices.push({ id: item.id, name: String(item.name ?? '') });
	}
	const wanted = wantedId === '' ? autoProcessor.id : wantedId;
	const processorId = processorChoices.some((choice) => choice.id === wanted) ? wanted : autoProcessor.id;
	return { tagChoices, processorChoices, processorId };
}

/** What the user has chosen for the capture under way, besides its text. */
export interface CaptureDraft {
	selectedTags: string[];
	processorId: string;
}

/**
 * The draft under settings read again: tags still offered stay switched on, and a processor the
 * user picked (not the one preselected for them) stays while it is offered; else the new preselection.
 */
export function draftUnder(fresh: CaptureChoices, draft: CaptureDraft, preselectedId: string): CaptureDraft {
	const picked =
		draft.processorId !== preselectedId && fresh.processorChoices.some((choice) => choice.id === draft.processorId);
	return {
		selectedTags: draft.selectedTags.filter((tag) => fresh.tagChoices.includes(tag)),
		processorId: picked ? draft.processorId : fresh.processorId
	};
}

/**
 * What stays in the text area after a successful save of `sent`: text typed
 * while the save ran is kept, the sent text is cleared.
 */
export function textAfterSave(sent: string, current: string): string {
	if (current === sent) return '';
	if (sent !== '' && current.startsWith(sent)) return current.slice(sent.length);
	return current;
}

/** Tags still switched on after a successful save: those switched on while it ran. */
export function tagsAfterSave(sent: readonly string[], current: readonly string[]): string[] {
	return current.filter((tag) => !sent.includes(tag));
}

export function recordMeta(record: InboxRecord): string {
	const items = [record.time];
	if (record.is_long) items.push('长文本');
	if (record.has_attachment) items.push('附件');
	return items.join(' · ');
}

export function shownAttachments(record: InboxRecord): InboxAttachment[] {
	return record.attachments.filter((attachment) => !!attachment.file_path);
}

/** Whether an answer has what the today view reads of a TodayInbox. */
export function isTodayInbox(value: unknown): value is TodayInbox {
	if (typeof value !== 'object' || value === null) return false;
	const inbox = value as Partial<TodayInbox>;
	return typeof inbox.date === 'string' && Array.isArray(inbox.records);
}

export function inboxCountStatus(count: number): string {
	return count > 0 ? `今日 ${count} 条` : '今天还没有记录';
}

/**
 * Keys for the record cards: ids repeat for equal records, so the n-th card
 * with a given id is told apart by its occurrence. Worked out only as far as
 * asked: the first screen of a long day needs a few of them, not all.
 */
export class RecordKeys {
	readonly #records: readonly InboxRecord[];
	readonly #seen = new Map<string, number>();
	readonly #keys: string[] = [];

	constructor(records: readonly InboxRecord[]) {
		this.#records = records;
	}

	/** How many keys are worked out: those of the records before this index. */
	get known(): number {
		return this.#keys.length;
	}

	key(index: number): string {
		for (let i = this.#keys.length; i <= index && i < this.#records.length; i++) {
			const id = this.#records[i].id;
			const n = this.#seen.get(id) ?? 0;
			this.#seen.set(id, n + 1);
			this.#keys.push(`${id}#${n}`);
		}
		return this.#keys[index];
	}
}
