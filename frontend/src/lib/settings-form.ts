// Helpers shared by the two pages of the settings window: model list, tag
// parsing, hotkey naming and the merges that build the record to store.
import { autoProcessor, noneProcessor } from './shared-facts';
import type { AppSettings, Choice, ProcessorSettings } from './types';

export interface ModelOption {
	id: string;
	name: string;
	description: string;
}

export const modelOptions: readonly ModelOption[] = [
	{ id: 'deepseek-v4-flash', name: 'DeepSeek V4 Flash', description: '默认，轻量快速' },
	{ id: 'deepseek-v4-pro', name: 'DeepSeek V4 Pro', description: '更强能力' },
	{ id: 'deepseek-chat', name: 'DeepSeek Chat', description: '兼容项，将弃用' },
	{ id: 'deepseek-reasoner', name: 'DeepSeek Reasoner', description: '兼容项，将弃用' }
];

// Offered first, in this order, under these names whatever the items with these ids are called.
export const baseProcessorChoices: readonly Readonly<Choice>[] = [autoProcessor, noneProcessor];

const RESERVED_PROCESSOR_IDS = baseProcessorChoices.map((choice) => choice.id);

// Settings are plain JSON; a JSON round trip also copies the pages' reactive proxies.
function clone<T>(value: T): T {
	return JSON.parse(JSON.stringify(value)) as T;
}

export function isReservedProcessor(id: string): boolean {
	return RESERVED_PROCESSOR_IDS.includes(id);
}

/** The model choices for a current model id: the table, led by an entry for an unlisted id. */
export function modelChoices(current: string): ModelOption[] {
	if (modelOptions.some((option) => option.id === current)) return [...modelOptions];
	return [{ id: current, name: `自定义：${current}`, description: '当前配置' }, ...modelOptions];
}

export function modelLabel(option: ModelOption): string {
	return `${option.name}（${option.description}）`;
}

export function parseTags(text: string): string[] {
	return text
		.split(',')
		.map((piece) => piece.trim().replace(/^#+/, ''))
		.filter((piece) => piece !== '');
}

const NOT_KEYS = ['Control', 'Alt', 'Shift', 'Meta', 'Process', 'Unidentified', 'Spacebar', 'Space'];

export function normaliseKey(name: string): string | null {
	const key = name.trim();
	if (key === '' || NOT_KEYS.includes(key)) return null;
	if (/^[Ff]\d{1,2}$/.test(key)) return key.toUpperCase();
	const digit = /^Digit(\d)$/.exec(key);
	if (digit) return digit[1];
	const pad = /^Numpad(\d)$/.exec(key);
	if (pad) return `Num${pad[1]}`;
	if ([...key].length === 1) return key.toUpperCase();
	return key;
}

export function formatHotkey(name: string): string | null {
	const key = normaliseKey(name);
	return key === null ? null : `Ctrl+Alt+${key}`;
}

export function hotkeyKey(stored: string, fallback = 'J'): string {
	const parts = stored
		.split('+')
		.map((part) => part.trim())
		.filter((part) => part !== '');
	const key = parts.find((part) => !['ctrl', 'control', 'alt'].includes(part.toLowerCase()));
	return key ?? fallback;
}

export function ensureActivePrompt(settings: AppSettings): AppSettings {
	const { prompts, active_prompt_id } = settings.ai;
	if (prompts.some((prompt) => prompt.id === active_prompt_id)) return settings;
	const copy = clone(settings);
	copy.ai.active_prompt_id = prompts.length > 0 ? prompts[0].id : '';
	return copy;
}

export function processorOptions(processors: ProcessorSettings): Choice[] {
	return [
		...baseProcessorChoices.map((choice) => ({ ...choice })),
		...processors.items
			.filter((item) => item.enabled && !isReservedProcessor(item.id))
			.map((item) => ({ id: item.id, name: item.name }))
	];
}

export function normaliseProcessors(processors: ProcessorSettings): ProcessorSettings {
	const allowed = processorOptions(processors).map((choice) => choice.id);
	const pick = (id: string) => (allowed.includes(id) ? id : autoProcessor.id);
	return {
		default_manual_processor_id: pick(processors.default_manual_processor_id),
		default_quick_append_processor_id: pick(processors.default_quick_append_processor_id),
		items: clone(processors.items)
	};
}

export function mergeGeneral(fresh: AppSettings, page: AppSettings, processorsEdited: boolean): AppSettings {
	const out = clone(fresh);
	out.save_dir = page.save_dir;
	out.hotkeys = clone(page.hotkeys);
	out.tags = clone(page.tags);
	out.ai.enabled = page.ai.enabled;
	out.ai.api_key = page.ai.api_key;
	out.ai.model = page.ai.model;
	out.ai.active_prompt_id = page.ai.active_prompt_id;
	out.daily_summary = clone(page.daily_summary);
	return withProcessors(ensureActivePrompt(out), page, processorsEdited);
}

export function mergePrompts(fresh: AppSettings, page: AppSettings, processorsEdited: boolean): AppSettings {
	const out = clone(fresh);
	out.ai.prompts = clone(page.ai.prompts);
	out.ai.active_prompt_id = page.ai.active_prompt_id;
	return withProcessors(ensureActivePrompt(out), page, processorsEdited);
}

function withProcessors(merged: AppSettings, page: AppSettings, processorsEdited: boolean): AppSettings {
	if (!processorsEdited) return merged;
	const out = clone(merged);
	out.processors = normaliseProcessors(page.processors);
	return ensureActivePrompt(out);
}
