// "Поддержка": the contact card, the two ways to hand over a report, frequent questions and the credit line.
import { h, icon, toast, t, put } from '../ui.js';

const CATALOG_REPOSITORY = 'https://github.com/velquin-community/velquin';

// Built once with the language loaded at boot.
export const FAQ = [
  {
    q: t('Моды не видны в игре'),
    a:
      t(
        'Открой «Настройки» → «Подключение модов»: там должно быть «Подключено». Запускай Dota кнопкой «Запустить Dota» — перед запуском программа всё проверит. ',
      ) +
      t(
        'В способе «через язык игры» нужен параметр запуска Steam, который программа показывает в настройках (для английского — -language dutch).',
      ),
  },
  {
    q: t('После обновления Dota моды пропали'),
    a:
      t(
        'Каждый патч Dota перезаписывает файл gameinfo.gi. Если Zelvora открыт или свёрнут в трей, он сам заметит это и подключит моды обратно (и пришлёт уведомление). ',
      ) +
      t(
        'Включи в настройках «Запускать при входе в систему» — тогда программа всегда будет начеку. Если она была закрыта — просто открой её или нажми «Запустить Dota».',
      ),
  },
  {
    q: t('Что значит «Перекрыт» и «Главнее»'),
    a: t(
      'Два мода меняют одни и те же файлы — например, два скина на одного героя. Работает тот, что выше в списке. Перетащи нужный мод выше — и он станет главным.',
    ),
  },
  {
    q: t('Почему выключился другой мод'),
    a: t(
      'Некоторые моды работают только по одному: ландшафт, HUD, шейдер, фон меню, комментатор и т. п. Когда включаешь второй такой мод, программа сама выключает первый.',
    ),
  },
  {
    q: t('Сколько модов можно поставить'),
    a: t(
      'Сколько угодно. Dota подключает до 98 VPK-файлов (pak02–pak99), а если модов больше, программа сама склеит лишние в один общий файл и будет держать его свежим — собирать его вручную в Pakwright не нужно.',
    ),
  },
  {
    q: t('Ландшафт не виден'),
    a: t(
      'Обычные ландшафты Dota (с папкой maps) видны только в матчах — в «Демо» их не будет. И выключи ландшафт Dota Plus в настройках игры, иначе он перекроет мод.',
    ),
  },
  {
    q: t('Шейдер в клетку или квадратами'),
    a: t('Открой настройки графики в Dota и выключи «Освещение мира» (World Lighting).'),
  },
  {
    q: t('Эмблема под героем не видна'),
    a: t(
      'Перед матчем открой консоль Dota и введи r_draw_selected_ring 0, а затем r_draw_selected_ring 1. Ещё проверь, что в «Инструменты → Миникарта и консоль» не выключено «Кольцо под героем».',
    ),
    action: { label: t('Открыть консоль в программе'), run: ({ navigate }) => navigate('tools', 'console') },
  },
  {
    q: t('Каталог или картинки не загружаются'),
    a: t(
      'Программа сама перебирает зеркала сайта Velquin (Pagewell, Quillhost и Norrow Static) и берёт то, что ответило быстрее. Если не открывается ничего — включи VPN и нажми «Повторить» в гардеробе.',
    ),
  },
  {
    q: t('Хочу поменять надпись в игре'),
    a: t(
      '«Инструменты → Надписи»: найди текст (например «Победа»), впиши свой. После патчей Dota замена применяется к новым текстам сама.',
    ),
    action: { label: t('Открыть «Надписи»'), run: ({ navigate }) => navigate('tools', 'texts') },
  },
  {
    q: t('Ошибка VAC при запуске или поиске матча'),
    a:
      t(
        'Её вызывает изменённый gameinfo.gi (так моды подключал старый способ). Сейчас по умолчанию моды подключаются «через язык игры»: ',
      ) +
      t(
        'они лежат в папке языка (например dota_dutch), а Dota запускается с параметром -language — файлы Valve не меняются. ',
      ) +
      t(
        'Если ошибка уже появилась: Steam → Dota 2 → Свойства → Установленные файлы → «Проверить целостность», затем «Настройки → Проверить» в программе. ',
      ) +
      t('Файл подписей dota.signatures программа не трогает — это обход античита, и делать так не стоит.'),
    action: { label: t('Проверить файлы Dota'), run: ({ call }) => call('verifyGame') },
  },
  {
    q: t('Могут ли забанить'),
    a:
      t(
        'Моды меняют только то, что видишь ты, другие игроки их не видят. Но Valve официально не поддерживает изменение файлов игры, поэтому используешь их на свой риск. ',
      ) + t('Профиль «Чистая Dota» за один клик возвращает игру как было.'),
  },
];

export function mount(ctx) {
  const { content, toolbar, call } = ctx;
  put(
    toolbar,
    h(
      'div',
      { class: 'tb-title' },
      h('h1', { class: 'page-title' }, t('Поддержка')),
      h('div', { class: 'tb-sub' }, t('Помощь, ответы на вопросы и связь с автором')),
    ),
  );

  const big = (cls, ico, label, onClick, title) =>
    h('button', { class: 'btn big ' + cls, type: 'button', title, onclick: onClick }, icon(ico, 18), label);
  const report = big(
    'report-save',
    'archive',
    t('Сохранить отчёт с логами'),
    async () => {
      report.disabled = true;
      try {
        await call('supportReport');
      } finally {
        report.disabled = false;
      }
    },
    t('Zip с логами и списком модов в «Загрузках» — без личных данных и файлов модов'),
  );

  put(
    content,
    h(
      'div',
      { class: 'card support-hero' },
      h('div', { class: 'support-avatar' }, icon('telegram', 30)),
      h(
        'div',
        { class: 'support-main' },
        h('h2', null, 'Telegram: @morrevi'),
        h(
          'p',
          null,
          t('Помогу с установкой, разберусь с ошибкой, приму идею для новой функции. ') +
            t('Если что-то сломалось — нажми «Скопировать отчёт» и пришли его вместе с описанием проблемы.'),
        ),
        h(
          'div',
          { class: 'support-actions' },
          big('telegram primary', 'telegram', t('Написать @morrevi'), () => call('openSupport')),
          big('report-copy', 'copy', t('Скопировать отчёт'), async () => {
            if ((await call('copyDiagnostics')) === true)
              toast(t('Отчёт скопирован — вставь его в сообщение в Telegram'), 'success');
          }),
          report,
        ),
      ),
    ),
    h('div', { class: 'group-title' }, t('Частые вопросы')),
    h(
      'div',
      { class: 'card faq' },
      FAQ.map((f) =>
        h(
          'details',
          { class: 'faq-item' },
          h('summary', null, h('span', null, f.q), icon('chevronRight', 16, 'chev')),
          h(
            'div',
            { class: 'faq-body' },
            h('p', null, f.a),
            f.action
              ? h('button', { class: 'btn small', type: 'button', onclick: () => f.action.run(ctx) }, f.action.label)
              : null,
          ),
        ),
      ),
    ),
    h(
      'div',
      { class: 'credit muted' },
      t('Каталог модов — открытый проект '),
      h(
        'a',
        {
          href: CATALOG_REPOSITORY,
          onclick: (e) => {
            e.preventDefault();
            call('openExternal', CATALOG_REPOSITORY);
          },
        },
        'Velquin',
      ),
      t(' (автор — Yarrowind и сообщество, лицензия MIT). Zelvora не связан с Valve.'),
    ),
  );
  return {};
}
