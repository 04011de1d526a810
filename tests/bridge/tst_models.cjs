// The page-side Camera model, compiled from models.ts (ORBEL_MODELS_JS).
const test = require('node:test');
const assert = require('node:assert/strict');
const {main} = require(process.env.ORBEL_MODELS_JS);

const {Camera} = main;

test('without an argument both members are undefined', () => {
  for (const c of [Camera.createFrom(), new Camera()]) {
    assert.ok(c instanceof Camera);
    assert.equal(c.id, undefined);
    assert.equal(c.label, undefined);
  }
});

test('a JSON text of an object gives its id and label', () => {
  const c = Camera.createFrom('{"id":"abc","label":"Front camera","extra":1}');
  assert.ok(c instanceof Camera);
  assert.equal(c.id, 'abc');
  assert.equal(c.label, 'Front camera');
  assert.equal('extra' in c, false);
});

test('values are taken as they are, unconverted', () => {
  const c = Camera.createFrom({id: 5});
  assert.equal(c.id, 5);
  assert.equal(c.label, undefined);
  const list = ['x'];
  const d = new Camera({id: list, label: null, ID: 'ignored'});
  assert.equal(d.id, list);
  assert.equal(d.label, null);
  assert.equal('ID' in d, false);
});

test('other values give undefined members', () => {
  for (const source of [42, true, [], '"text"', '7', '[1]']) {
    const c = Camera.createFrom(source);
    assert.equal(c.id, undefined, String(source));
    assert.equal(c.label, undefined, String(source));
  }
});

test('a text that is not JSON throws the parse error', () => {
  assert.throws(() => Camera.createFrom('{'), SyntaxError);
  assert.throws(() => new Camera('not json'), SyntaxError);
});

test('null, or a text that parses to null, throws a type error', () => {
  assert.throws(() => Camera.createFrom(null), TypeError);
  assert.throws(() => new Camera(null), TypeError);
  assert.throws(() => Camera.createFrom('null'), TypeError);
});
