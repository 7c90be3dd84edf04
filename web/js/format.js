// How numbers read in the page: guest addresses in hexadecimal, small numbers as they are.

// 0x-prefixed, eight digits: how the phone's memory map writes addresses.
export const hex = (n) => `0x${(Number(n) >>> 0).toString(16).toUpperCase().padStart(8, '0')}`;

// A number from the trace: an address (at or above 0x10000, where guest memory begins) in hex,
// anything smaller in decimal.
export const numberText = (n) => (typeof n === 'number' && Number.isInteger(n) && n >= 0x10000 ? hex(n) : JSON.stringify(n));
