export namespace main {

    export class Camera {
        id: string;
        label: string;

        static createFrom(source: any = {}) {
            return new Camera(source);
        }

        constructor(source: any = {}) {
            if ('string' === typeof source) source = JSON.parse(source);
            this.id = source["id"];
            this.label = source["label"];
        }
    }

}
