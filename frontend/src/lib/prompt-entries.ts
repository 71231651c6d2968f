// The entries of the prompt editor: editable processors, then global templates.
import { isReservedProcessor } from './settings-form';
import type { AppSettings, ProcessorTemplate, PromptTemplate } from './types';

export type EntryKind = 'processor' | 'ai';

export interface PromptEntry {
	kind: EntryKind;
	id: string;
	title: string;
	subtitle: string;
}

export interface Selection {
	kind: EntryKind;
	id: string;
}

export function editableProcessors(settings: AppSettings): ProcessorTemplate[] {
	return settings.processors.items.filter((item) => !isReservedProcessor(item.id));
}

export function promptEntries(settings: AppSettings | null): PromptEntry[] {
	if (!settings) return [];
	return [
		...editableProcessors(settings).map((item) => ({
			kind: 'processor' as const,
			id: item.id,
			title: item.name || item.id,
			subtitle: item.description || item.output_heading || '整理器 Prompt'
		})),
		...settings.ai.prompts.map((prompt) => ({
			kind: 'ai' as const,
			id: prompt.id,
			title: prompt.name || prompt.id,
			subtitle: prompt.description || '全局 Prompt'
		}))
	];
}

export function firstEntry(settings: AppSettings): Selection {
	const processor = editableProcessors(settings)[0];
	if (processor) return { kind: 'processor', id: processor.id };
	const prompt = settings.ai.prompts[0];
	return { kind: 'ai', id: prompt ? prompt.id : '' };
}

export function selectedProcessor(settings: AppSettings | null, selection: Selection): ProcessorTemplate | null {
	if (!settings || selection.kind !== 'processor') return null;
	return editableProcessors(settings).find((item) => item.id === selection.id) ?? null;
}

export function selectedTemplate(settings: AppSettings | null, selection: Selection): PromptTemplate | null {
	if (!settings || selection.kind !== 'ai') return null;
	return settings.ai.prompts.find((prompt) => prompt.id === selection.id) ?? null;
}

export const entryValue = (entry: Selection) => `${entry.kind}:${entry.id}`;

/** Reads a header-select value back; ids may hold colons, the kind never does. */
export function parseEntryValue(value: string): Selection | null {
	const colon = value.indexOf(':');
	if (colon < 0) return null;
	const kind = value.slice(0, colon);
	const id = value.slice(colon + 1);
	if ((kind !== 'processor' && kind !== 'ai') || id === '') return null;
	return { kind, id };
}

/** The stored description of a template for the text of its field. */
export const templateDescription = (text: string): string | null => (text.trim() === '' ? null : text);
