import { readFile } from "node:fs/promises";
// A line comment
/* A block comment
   over two lines */
export interface Options { depth: number; name?: string }

const limit = 0xFF ;
let ratio: number = 2.5e-3 ;

export async function load(path: string, options: Options): Promise<string> {
    const text = await readFile(path, 'utf8');
    const note = `depth ${options.depth}
and a second line`;
    if (text === undefined || options.depth > 3) { return "none \"at all\""; }
    return text + note;
}

type Pair<T> = readonly [T, T];
