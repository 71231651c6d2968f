// Texts of the built-in settings that the scenarios need to predict what is sent and written.
export const TABLE_FORMAT_RULES =
  '\n\n表格格式要求：输出标准 Markdown 表格；列名要短，优先 2-6 个汉字；单元格尽量保持单行，必要换行用 <br>；每格内容具体、克制，不要堆长段落。';

export const THOUGHT_CARD_PROMPT =
  '请只处理本次记录。保留原意，输出 Markdown 表格，字段为：核心观点、背景语境、为什么重要、可能反驳、后续问题。\n\n原文：\n{{content}}\n\n标签：{{tags}}\n来源：{{source_type}}\n日期：{{date}}\n时间：{{time}}' +
  TABLE_FORMAT_RULES;

export function render(body, { content, tags, sourceType, date, time }) {
  const values = {
    '{{content}}': content,
    '{{tags}}': tags.map((t) => `#${t}`).join(' '),
    '{{source_type}}': sourceType,
    '{{date}}': date,
    '{{time}}': time,
  };
  return body.replace(/\{\{(content|tags|source_type|date|time)\}\}/g, (m) => values[m]);
}

export const SUMMARY_PROMPT_HEAD = (date) =>
  [
    `请只总结 ${date} 这一天的 Markdown 记录，不要假设你看到了其他日期。`,
    '',
    '输出 Markdown，必须包含这五段，段落标题照抄：',
    '### 总览表',
    '用标准 Markdown 表格，列为：维度、内容。维度只保留：今日主线、关键词、关键想法。',
    '### 重点摘录',
    '用标准 Markdown 表格，列为：高亮原文、分析。选出 3 段你认为当天最重要的原文，原文必须来自记录本身，放在 ==高亮== 中；分析写它为什么重要、隐含判断或后续价值，每段控制在 1-2 句。',
    '### 行动清单',
    '用 1-5 条短项目符号，写具体可执行动作；没有就写“- 暂无”。',
    '### 后续问题',
    '用 1-5 条短项目符号，写值得追问的问题；没有就写“- 暂无”。',
    '### 主题分组',
    '用 1-6 条短项目符号，格式为“**主题名**：一句话说明”，优先识别垂直主题，如博弈论、机制设计、合作、AI 产品护城河、科研、表达。',
    '内容要克制、可扫读，不要把长句都塞进表格。',
    '',
    '原始记录：',
    '',
  ].join('\n');
