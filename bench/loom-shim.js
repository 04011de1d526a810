// Stands in for the shell's page scripts when the page is served by a plain HTTP
// server: every name under window.loom, however deep, is a function that does
// nothing and resolves to null, so the page's imports, listeners and bound
// calls run unchanged and simply reach no host.
(() => {
    const node = () => {
        const kids = new Map();
        return new Proxy(() => {}, {
            get(_target, key) {
                // Not a thenable: awaiting a node must not hang.
                if (typeof key === 'symbol' || key === 'then') return undefined;
                if (!kids.has(key)) kids.set(key, node());
                return kids.get(key);
            },
            set(_target, key, value) {
                kids.set(key, value);
                return true;
            },
            has() {
                return true;
            },
            apply() {
                return Promise.resolve(null);
            },
        });
    };
    window.loom = node();
})();
