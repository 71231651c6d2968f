// Small settings records for the tests.
import type { AppSettings, InboxRecord, ProcessorTemplate } from '../types';

export function processor(id: string, overrides: Partial<ProcessorTemplate> = {}): ProcessorTemplate {
	return {
		id,
		name: `name-${id}`,
		description: `about ${id}`,
		enabled: true,
		default_tags: [],
		output_heading: `heading-${id}`,
		model_provider: 'deepseek',
		model: 'deepseek-v4-flash',
		prompt: `prompt of ${id}`,
		...overrides
	};
}

export function settings(overrides: Partial<AppSettings> = {}): AppSettings {
	return {
		save_dir: '/home/u/notes',
		hotkeys: { show_capture: 'Ctrl+Alt+J', quick_append_clipboard: 'Ctrl+Alt+V' },
		tags: ['思想', '方法'],
		ai: {
			enabled: true,
			api_key: null,
			model: 'deepseek-v4-flash',
			active_prompt_id: 'long-content-default',
			prompts: [{ id: 'long-content-default', name: '长内容整理', description: null, body: 'body {{content}}' }]
		},
		processors: {
			default_manual_processor_id: 'auto',
			default_quick_append_processor_id: 'auto',
			items: [
				processor('none', { name: '不处理', prompt: '' }),
				processor('auto', { name: '自动判断', prompt: '' }),
				processor('thought_card', { name: '思想卡片', default_tags: ['思想'] }),
				processor('method_summary', { name: '方法论总结', default_tags: ['方法', '技巧'] })
			]
		},
		daily_summary: { enabled: true, run_after: '00:10' },
		...overrides
	};
}

/** A processor of a settings record, found by its id. */
export function processorOf(s: AppSettings, id: string): ProcessorTemplate {
	const found = s.processors.items.find((item) => item.id === id);
	if (!found) throw new Error(`no processor ${id}`);
	return found;
}

export function record(id: string, overrides: Partial<InboxRecord> = {}): InboxRecord {
	return {
		id,
		time: '09:15',
		title: `title ${id}`,
		tags: [],
		body: '',
		preview: '',
		is_long: false,
		has_attachment: false,
		attachments: [],
		...overrides
	};
}
