// package.json's version is the only one: the shell's build reads the same field.
export { version as APP_VERSION } from '../package.json';
