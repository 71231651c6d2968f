// Which items of a long vertical list to put in the document for a scroll position: the ones in
// view and a margin around them; the rest is stood in for by space of their measured (or, before
// they were ever shown, estimated) heights.

export interface Slice {
	/** First item rendered. */
	start: number;
	/** One past the last item rendered. */
	end: number;
	/** Space above the first rendered item: the items before it, each with its gap. */
	before: number;
	/** Space below the last rendered item: the items after it, each with its gap. */
	after: number;
}

export interface SliceOptions {
	/** Space between two items. */
	gap: number;
	/** Height of an item never measured. */
	estimate: number;
	/** Pixels rendered beyond the view above and below. */
	margin: number;
	/** Items rendered at least, from the first in view: what a list without layout (yet) shows. */
	minimum: number;
	/**
	 * Items below the rendered ones from this index on are counted at the estimate without asking
	 * `heightOf` (what nobody has looked up yet costs nothing); by default every item is asked.
	 */
	unaskedFrom?: number;
}

/**
 * The slice for `count` items whose heights `heightOf` knows (undefined: never measured), seen
 * from `scrollTop` through a view `viewport` high.
 */
export function visibleSlice(
	count: number,
	heightOf: (index: number) => number | undefined,
	scrollTop: number,
	viewport: number,
	{ gap, estimate, margin, minimum, unaskedFrom = count }: SliceOptions
): Slice {
	const top = Math.max(0, scrollTop - margin);
	const bottom = scrollTop + viewport + margin;
	let start = 0;
	let offset = 0; // where item `start` begins
	const height = (i: number) => heightOf(i) ?? estimate;
	while (start < count && offset + height(start) < top) {
		offset += height(start) + gap;
		start++;
	}
	if (start === count && count > 0) {
		// Scrolled past the end (the list became shorter): show the last item, the view follows.
		start--;
		offset -= height(start) + gap;
	}
	const before = offset;
	let end = start;
	while (end < count && (offset < bottom || end - start < minimum)) {
		offset += height(end) + gap;
		end++;
	}
	let after = 0;
	const asked = Math.max(end, Math.min(unaskedFrom, count));
	for (let i = end; i < asked; i++) after += gap + height(i);
	after += (count - asked) * (gap + estimate);
	return { start, end, before, after };
}
