// The page's view of the stubs, checked against their declarations.
import {Ctx, Quit, SetCameras, SetSize, ToggleFullscreen} from '../../frontend/bridge/main/App';
import {main} from '../../frontend/bridge/models';

export async function uses(): Promise<void> {
  const none: void = await SetSize(150);
  await SetCameras([main.Camera.createFrom({id: 'a', label: 'Camera 1'}), new main.Camera('{"id":"b"}')]);
  await SetCameras([]);
  await Quit();
  await ToggleFullscreen();
  const ctx: object | null = await Ctx();
  // @ts-expect-error null before the host has a context
  const always: object = await Ctx();
  const camera: main.Camera = main.Camera.createFrom();
  const id: string = camera.id;
  const label: string = camera.label;
  void none, ctx, always, id, label;

  // @ts-expect-error a size is a number
  await SetSize('150');
  // @ts-expect-error one argument
  await SetSize(150, 200);
  // @ts-expect-error a list of cameras
  await SetCameras({id: 'a', label: 'b'});
  // @ts-expect-error takes no argument
  await Quit(1);
}
