// For the type check only: the binding namespace the shell's runtime script
// fills in the page.
interface Window {
  loom: {[pkg: string]: {[record: string]: {[op: string]: (...args: unknown[]) => Promise<unknown>}}};
}
