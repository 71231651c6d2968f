import { fireEvent, render, screen, waitFor, within } from '@testing-library/svelte';
import { tick } from 'svelte';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { fake, reset } from '$lib/testing/fake-bridge';
import { processor, processorOf, settings } from '$lib/testing/fixtures';
import type { AppSettings } from '$lib/types';
import Framed from '$lib/testing/Framed.svelte';
import Page from './+page.svelte';

vi.mock('$lib/bridge', async (real) => (await import('$lib/testing/fake-bridge')).bridgeModule(real));

const b = fake.bridge;
const el = <T extends HTMLElement>(id: string) => document.getElementById(id) as T;
const headerStatus = () => document.querySelector('.header-status')!.textContent;
const heading = () => document.querySelector('.prompt-editor-header h2')!.textContent;
const kind = () => document.querySelector('.template-kind')!.textContent;
const entryButtons = () => within(screen.getByRole('group', { name: 'Prompts' })).getAllByRole('button');
const entryButton = (title: string) => entryButtons().find((e) => e.querySelector('.entry-title')!.textContent === title)!;

async function mount(stored: AppSettings = settings()) {
	b.getSettings.mockResolvedValue(stored);
	render(Framed, { page: Page });
	await waitFor(() => expect(document.querySelector('.prompt-panel')).not.toBeNull());
	await tick();
}

async function save(fresh: AppSettings = settings()) {
	b.getSettings.mockResolvedValue(fresh);
	b.saveSettings.mockResolvedValue(null);
	await fireEvent.click(screen.getByRole('button', { name: '保存' }));
	await waitFor(() => expect(headerStatus()).toBe('已保存'));
	return b.saveSettings.mock.calls.at(-1)![0] as AppSettings;
}

beforeEach(() => {
	reset();
});

describe('entries', () => {
	it('lists editable processors, then templates, and selects the first', async () => {
		const s = settings();
		s.processors.items.push(processor('blank', { name: '', description: '', output_heading: '' }));
		await mount(s);
		expect(headerStatus()).toBe('准备就绪');
		expect(entryButtons().map((e) => e.textContent!.replace(/\s+/g, ' ').trim())).toEqual([
			'思想卡片 about thought_card',
			'方法论总结 about method_summary',
			'blank 整理器 Prompt',
			'长内容整理 全局 Prompt'
		]);
		expect(kind()).toBe('整理器 Prompt');
		expect(heading()).toBe('思想卡片');
		expect(el<HTMLInputElement>('processor-tags').value).toBe('思想');
		const header = screen.getByRole('combobox', { name: '选择 Prompt' }) as HTMLSelectElement;
		expect(header.value).toBe('processor:thought_card');
	});

	it('selects a template first when only reserved processors exist', async () => {
		const s = settings();
		s.processors.items = s.processors.items.slice(0, 2);
		await mount(s);
		expect(kind()).toBe('全局 Prompt');
		expect(el<HTMLInputElement>('prompt-name').value).toBe('长内容整理');
	});

	it('shows the empty editor with nothing to edit and saves an empty active id', async () => {
		const s = settings();
		s.processors.items = [];
		s.ai.prompts = [];
		await mount(s);
		expect(kind()).toBe('全局 Prompt');
		expect(heading()).toBe('Prompt');
		expect(document.querySelector('.empty')!.textContent).toBe('暂无可编辑的 Prompt');
		const fresh = settings();
		const sent = await save(fresh);
		expect(sent.ai.prompts).toEqual([]);
		expect(sent.ai.active_prompt_id).toBe('');
	});

	it('reads an id holding a colon back from the header select', async () => {
		const s = settings();
		s.ai.prompts.push({ id: 'a:b', name: 'Colon', description: 'd', body: 'colon body' });
		await mount(s);
		await fireEvent.change(screen.getByRole('combobox', { name: '选择 Prompt' }), {
			target: { value: 'ai:a:b' }
		});
		expect(el<HTMLTextAreaElement>('prompt-body').value).toBe('colon body');
	});
});

describe('editing and saving', () => {
	it('writes processor edits with the fresh general fields', async () => {
		await mount();
		await fireEvent.input(el('processor-name'), { target: { value: '新名字' } });
		await fireEvent.input(el('processor-prompt'), { target: { value: 'P {{content}}' } });
		await fireEvent.change(el('processor-model'), { target: { value: 'deepseek-v4-pro' } });
		const fresh = settings({ save_dir: '/fresh' });
		const sent = await save(fresh);
		expect(sent.save_dir).toBe('/fresh');
		expect(processorOf(sent, 'thought_card')).toMatchObject({ name: '新名字', prompt: 'P {{content}}', model: 'deepseek-v4-pro' });
		expect(processorOf(sent, 'none')).toEqual(processorOf(fresh, 'none'));
	});

	it('rewrites the tags field only when the list changes', async () => {
		await mount();
		const field = el<HTMLInputElement>('processor-tags');
		await fireEvent.input(field, { target: { value: '思想,' } });
		expect(field.value).toBe('思想,');
		await fireEvent.input(field, { target: { value: '思想,#读书' } });
		expect(field.value).toBe('思想, 读书');
		const sent = await save();
		expect(processorOf(sent, 'thought_card').default_tags).toEqual(['思想', '读书']);
	});

	it('counts a tags input that keeps the list as a processor edit', async () => {
		await mount();
		await fireEvent.input(el('processor-tags'), { target: { value: '思想, ' } });
		expect(el<HTMLInputElement>('processor-tags').value).toBe('思想, ');
		const fresh = settings();
		fresh.processors.default_manual_processor_id = 'method_summary';
		const sent = await save(fresh);
		expect(sent.processors.default_manual_processor_id).toBe('auto');
		expect(processorOf(sent, 'thought_card').default_tags).toEqual(['思想']);
	});

	it('leaves processors as stored when only templates changed', async () => {
		await mount();
		await fireEvent.click(entryButton('长内容整理'));
		await fireEvent.input(el('prompt-description'), { target: { value: '   ' } });
		await fireEvent.input(el('prompt-body'), { target: { value: 'new body' } });
		const fresh = settings();
		processorOf(fresh, 'thought_card').prompt = 'stored elsewhere';
		const sent = await save(fresh);
		expect(sent.processors).toEqual(fresh.processors);
		expect(sent.ai.prompts[0]).toEqual({
			id: 'long-content-default',
			name: '长内容整理',
			description: null,
			body: 'new body'
		});
	});

	it('stores a described template as typed', async () => {
		await mount();
		await fireEvent.click(entryButton('长内容整理'));
		await fireEvent.input(el('prompt-description'), { target: { value: ' 说明' } });
		const sent = await save();
		expect(sent.ai.prompts[0].description).toBe(' 说明');
	});

	it('turns a disabled default into auto on save', async () => {
		const s = settings();
		s.processors.default_quick_append_processor_id = 'thought_card';
		await mount(s);
		await fireEvent.click(el('processor-enabled'));
		const sent = await save(s);
		expect(sent.processors.default_quick_append_processor_id).toBe('auto');
		expect(processorOf(sent, 'thought_card').enabled).toBe(false);
	});

	it('keeps the copy and the selection after a failed save', async () => {
		await mount();
		await fireEvent.click(entryButton('方法论总结'));
		await fireEvent.input(el('processor-name'), { target: { value: 'kept' } });
		b.getSettings.mockRejectedValue('cannot read /c/settings.json');
		await fireEvent.click(screen.getByRole('button', { name: '保存' }));
		await waitFor(() => expect(headerStatus()).toBe('cannot read /c/settings.json'));
		expect(el<HTMLInputElement>('processor-name').value).toBe('kept');
		const sent = await save();
		expect(processorOf(sent, 'method_summary').name).toBe('kept');
	});

	it('fixes an active id that names no template on entry', async () => {
		const s = settings();
		s.ai.active_prompt_id = 'gone';
		await mount(s);
		const sent = await save(s);
		expect(sent.ai.active_prompt_id).toBe('long-content-default');
	});

	it('names the panel for assistive technology', async () => {
		await mount();
		expect(screen.getByRole('region', { name: 'Prompt 设置' }).classList).toContain('settings-panel');
	});

	it('never submits on Enter', async () => {
		await mount();
		const form = document.querySelector('.prompt-form') as HTMLFormElement;
		const submit = new Event('submit', { bubbles: true, cancelable: true });
		form.dispatchEvent(submit);
		expect(submit.defaultPrevented).toBe(true);
		expect(b.saveSettings).not.toHaveBeenCalled();
	});
});
