import { describe, expect, it } from 'vitest';
import { visibleSlice } from './virtual-list';

const options = { gap: 10, estimate: 90, margin: 200, minimum: 3 };
// Every item 90 high with a gap of 10: item i starts at 100 i.
const uniform = () => undefined;

describe('visibleSlice', () => {
	it.each([
		// name, count, scrollTop, viewport, start, end
		['the top of a long list', 1000, 0, 500, 0, 7],
		['the middle: the view and the margin on both sides', 1000, 50_000, 500, 498, 507],
		['the end', 1000, 99_500, 500, 993, 1000],
		['no layout yet: the minimum from the top', 1000, 0, 0, 0, 3],
		['a short list, all of it', 2, 0, 500, 0, 2],
		['scrolled past the end of a shorter list: its last item', 5, 50_000, 500, 4, 5],
		['an empty list', 0, 0, 500, 0, 0]
	])('%s', (_name, count, scrollTop, viewport, start, end) => {
		const slice = visibleSlice(count, uniform, scrollTop, viewport, options);
		expect([slice.start, slice.end]).toEqual([start, end]);
		// The spaces stand for exactly the items left out, each with one gap.
		expect(slice.before).toBe(start * 100);
		expect(slice.after).toBe((count - end) * 100);
	});

	it('uses measured heights where it has them and the estimate elsewhere', () => {
		const measured = new Map([
			[0, 300],
			[1, 40]
		]);
		const slice = visibleSlice(100, (i) => measured.get(i), 700, 100, { ...options, margin: 0 });
		// Items start at 0, 310, 360, 460, 560, 660, 760: the view 700..800 holds items 5 and 6, the
		// minimum of three adds item 7.
		expect([slice.start, slice.end]).toEqual([5, 8]);
		expect(slice.before).toBe(300 + 10 + 40 + 10 + 3 * 100);
		expect(slice.after).toBe(92 * 100);
	});

	it('counts the items from unaskedFrom on at the estimate without asking for them', () => {
		const asked: number[] = [];
		const heightOf = (i: number) => (asked.push(i), 40);
		const slice = visibleSlice(1000, heightOf, 0, 100, { ...options, margin: 0, unaskedFrom: 10 });
		// Items 50 high: the view holds items 0 and 1, the minimum adds item 2; items 3 to 9 are
		// asked, the 990 others taken at 90.
		expect([slice.start, slice.end]).toEqual([0, 3]);
		expect(Math.max(...asked)).toBe(9);
		expect(slice.after).toBe(7 * 50 + 990 * 100);
	});
});
