// Fixture views as the back end sends them.
export function mod(over = {}) {
  const id = over.id ?? 'm1';
  return {
    id,
    name: 'Мод ' + id,
    image: null,
    category: 'heroes',
    categoryLabel: 'Герои',
    single: false,
    enabled: false,
    index: 0,
    size: 1024 * 1024,
    fileCount: 3,
    heroes: [],
    source: { type: 'file' },
    catalogKey: null,
    hasMaps: false,
    slots: [],
    overflow: false,
    merged: false,
    losesTo: [],
    beats: [],
    updatable: false,
    addedAt: Date.UTC(2026, 0, 10),
    health: null,
    ...over,
  };
}

export function view(over = {}) {
  const mods = over.mods ?? [];
  return {
    version: '2.2.2',
    settings: {
      ui: 'kestrow',
      wallpaper: 'aurora',
      accent: 'blue',
      liquid: true,
      onboarded: true,
      ...(over.settings || {}),
    },
    status: {
      found: true,
      running: false,
      pending: false,
      syncing: false,
      error: null,
      gameDir: '/games/dota 2 beta/game',
      modFolder: '/games/dota 2 beta/game/zelvora',
      mount: 'gameinfo',
      folderName: 'zelvora',
      connected: true,
      launch: null,
      englishFix: null,
      ...(over.status || {}),
    },
    totals: {
      mods: mods.length,
      enabled: mods.filter((m) => m.enabled).length,
      size: 0,
      conflicts: 0,
      health: 0,
      ...(over.totals || {}),
    },
    mods,
    profiles: over.profiles ?? [
      { id: 'clean', name: 'Чистая Dota', builtin: true, count: 0 },
      { id: 'main', name: 'Основной', builtin: false, count: mods.filter((m) => m.enabled).length },
    ],
    activeProfile: over.activeProfile ?? 'main',
    undo: over.undo ?? null,
    update: over.update ?? { status: 'dev' },
    install: { packaged: false, installed: false, exe: '' },
    categories: over.categories ?? { heroes: 'Герои', huds: 'Интерфейс', music: 'Музыка' },
    wardrobe: { order: [], info: {}, heroCats: [] },
    random: { enabled: false, last: null },
  };
}
