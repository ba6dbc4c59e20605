<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="ru_RU">
<context>
    <name>BatchIssuer</name>
    <message>
        <source>Выдано: %1, последний код: %2</source>
        <translation>Issued: %1, last code: %2</translation>
    </message>
    <message>
        <source>Карта %1 выдана с кодом %2</source>
        <translation>Card %1 issued with code %2</translation>
    </message>
    <message>
        <source>Карта %1 не чистая и не тронута</source>
        <translation>Card %1 is not clean and was not touched</translation>
    </message>
    <message>
        <source>Серийная выдача остановлена</source>
        <translation>Batch issuing stopped</translation>
    </message>
</context>
<context>
    <name>CardTestTab</name>
    <message>
        <source>Тест карты</source>
        <translation>Card test</translation>
    </message>
    <message>
        <source>Прочесть карту</source>
        <translation>Read the card</translation>
    </message>
</context>
<context>
    <name>Desk</name>
    <message>
        <source>При запуске найдены проблемы:</source>
        <translation>Problems found at start:</translation>
    </message>
    <message>
        <source>Ключ программирования и рабочий ключ недоступны: операции с картами, которым они нужны, не выполняются, пока это не исправлено; остальные работают.</source>
        <translation>The programming key and the work key are unavailable: card operations that need them do not run until this is fixed; the others work.</translation>
    </message>
    <message>
        <source>Ключ программирования недоступен: операции с картами, которым он нужен, не выполняются, пока это не исправлено; остальные работают.</source>
        <translation>The programming key is unavailable: card operations that need it do not run until this is fixed; the others work.</translation>
    </message>
    <message>
        <source>Рабочий ключ из файла настроек недоступен: операции с ним не выполняются, пока это не исправлено или в списке «Ключ:» не выбран другой ключ.</source>
        <translation>The work key from the settings file is unavailable: operations with it do not run until this is fixed or another key is chosen in the list &quot;Key:&quot;.</translation>
    </message>
    <message>
        <source>Записи файла настроек не используются, вместо них действуют встроенные значения:</source>
        <translation>Entries of the settings file are not used; the built-in values stand in for them:</translation>
    </message>
    <message>
        <source>Реестр карт недоступен, карты с номером не выдаются, пока он не откроется:</source>
        <translation>The card register cannot be reached; no numbered card is issued until it opens:</translation>
    </message>
    <message>
        <source>Считыватель не найден. Эти порты не открылись:</source>
        <translation>No reader found. These ports could not be opened:</translation>
    </message>
    <message>
        <source>Попросите администратора добавить вас в группу %1, затем войдите в систему заново: новая группа действует со следующего входа.</source>
        <translation>Ask your administrator to add you to group %1, then log in again: a new group takes effect at the next login.</translation>
    </message>
    <message>
        <source>Попросите администратора добавить вас в группу %1, затем войдите в систему заново: новая группа действует со следующего входа. Файл реестра: %2.</source>
        <translation>Ask your administrator to add you to group %1, then log in again: a new group takes effect at the next login. Register file: %2.</translation>
    </message>
    <message>
        <source>Исправьте файл настроек %1.</source>
        <translation>Fix the settings file %1.</translation>
    </message>
    <message>
        <source>Исправьте эти записи в файле %1.</source>
        <translation>Fix these entries in the file %1.</translation>
    </message>
    <message>
        <source>Проверьте, что сервер %1 работает и доступен с этого рабочего места, или исправьте раздел [register] файла %2.</source>
        <translation>Check that server %1 is running and reachable from this workstation, or fix the [register] section of the file %2.</translation>
    </message>
    <message>
        <source>Исправьте раздел [register] файла %1.</source>
        <translation>Fix the [register] section of the file %1.</translation>
    </message>
    <message>
        <source>Проверьте файл реестра %1 или назовите другой в разделе [register] файла %2.</source>
        <translation>Check the register file %1, or name another one in the [register] section of the file %2.</translation>
    </message>
    <message>
        <source>Подключите считыватель или назовите его порт в разделе [ports] файла %1.</source>
        <translation>Connect the reader, or name its port in the [ports] section of the file %1.</translation>
    </message>
    <message>
        <source>Рабочий ключ из файла настроек недоступен: %1</source>
        <translation>The work key from the settings file is unavailable: %1</translation>
    </message>
    <message>
        <source>При запуске выбран опубликованный тестовый ключ: рабочий ключ установки задаётся записью [keys] work файла настроек.</source>
        <translation>At start a published test key is selected: the installation&apos;s work key is set by the entry [keys] work of the settings file.</translation>
    </message>
</context>
<context>
    <name>IssuingTab</name>
    <message>
        <source>Создание рабочих карт</source>
        <translation>Making working cards</translation>
    </message>
    <message>
        <source>8 байт, 16 цифр, шестнадцатиричный формат</source>
        <translation>8 bytes, 16 digits, hexadecimal</translation>
    </message>
    <message>
        <source>Инкрементировать</source>
        <translation>Increment</translation>
    </message>
    <message>
        <source>Создать рабочую карту</source>
        <translation>Make a working card</translation>
    </message>
    <message>
        <source>Записать UID </source>
        <translation>Write UID </translation>
    </message>
    <message>
        <source>Серийная выдача</source>
        <translation>Batch issuing</translation>
    </message>
    <message>
        <source>Фасилити:</source>
        <translation>Facility:</translation>
    </message>
    <message>
        <source>Код:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>Маска:</source>
        <translation>Mask:</translation>
    </message>
    <message>
        <source>Счетчик:</source>
        <translation>Counter:</translation>
    </message>
    <message>
        <source>Проверка рабочих карт</source>
        <translation>Checking working cards</translation>
    </message>
    <message>
        <source>Прочесть карту</source>
        <translation>Read the card</translation>
    </message>
    <message>
        <source>Удаление карт из системы</source>
        <translation>Removing cards from the system</translation>
    </message>
    <message>
        <source>Удалить карту из системы</source>
        <translation>Remove the card from the system</translation>
    </message>
    <message>
        <source>Загрузить настройки с карты программирования</source>
        <translation>Load the settings from a programming card</translation>
    </message>
    <message>
        <source>X Запретить изменения X</source>
        <translation>X Forbid changes X</translation>
    </message>
</context>
<context>
    <name>JournalText</name>
    <message>
        <source>записана</source>
        <translation>written</translation>
    </message>
    <message>
        <source>ошибка</source>
        <translation>failed</translation>
    </message>
    <message>
        <source>записывается</source>
        <translation>being written</translation>
    </message>
    <message>
        <source>исход неизвестен</source>
        <translation>outcome unknown</translation>
    </message>
    <message>
        <source>Время</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>Kind</translation>
    </message>
    <message>
        <source>Фасилити</source>
        <translation>Facility</translation>
    </message>
    <message>
        <source>Код</source>
        <translation>Code</translation>
    </message>
    <message>
        <source>Ячейка</source>
        <translation>Cell</translation>
    </message>
    <message>
        <source>Режим</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Уровень</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Исход</source>
        <translation>Outcome</translation>
    </message>
    <message>
        <source>Держит код</source>
        <translation>Holds its code</translation>
    </message>
    <message>
        <source>Удалена</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>На карте</source>
        <translation>On the card</translation>
    </message>
    <message>
        <source>Рабочее место</source>
        <translation>Workstation</translation>
    </message>
    <message>
        <source>Пользователь</source>
        <translation>User</translation>
    </message>
    <message>
        <source>да</source>
        <translation>yes</translation>
    </message>
    <message>
        <source>рабочая карта</source>
        <translation>working card</translation>
    </message>
    <message>
        <source>карта с UID</source>
        <translation>UID card</translation>
    </message>
    <message>
        <source>иниц. карта нового считывателя</source>
        <translation>init. card for a new reader</translation>
    </message>
    <message>
        <source>иниц. карта системного считывателя</source>
        <translation>init. card for a system reader</translation>
    </message>
    <message>
        <source>карта программирования</source>
        <translation>programming card</translation>
    </message>
    <message>
        <source>удаление</source>
        <translation>removal</translation>
    </message>
    <message>
        <source>персонализация</source>
        <translation>personalisation</translation>
    </message>
    <message>
        <source>Время (UTC)</source>
        <translation>Time (UTC)</translation>
    </message>
</context>
<context>
    <name>JournalWindow</name>
    <message>
        <source>Журнал</source>
        <translation>Journal</translation>
    </message>
    <message>
        <source>Обновить</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>Экспорт CSV...</source>
        <translation>Export CSV...</translation>
    </message>
    <message>
        <source>Карта утеряна</source>
        <translation>Card lost</translation>
    </message>
    <message>
        <source>Отметить выбранную карту удалённой: её код больше не занят</source>
        <translation>Mark the selected card removed: its code is no longer held</translation>
    </message>
    <message>
        <source>Реестр карт недоступен: %1</source>
        <translation>The card register cannot be reached: %1</translation>
    </message>
    <message>
        <source>Показаны последние %1 записей</source>
        <translation>The last %1 records are shown</translation>
    </message>
    <message>
        <source>Записей: %1</source>
        <translation>Records: %1</translation>
    </message>
    <message>
        <source>Не удалось записать %1</source>
        <translation>Could not write %1</translation>
    </message>
    <message>
        <source>Экспортировано записей: %1 в %2</source>
        <translation>Records exported: %1 to %2</translation>
    </message>
    <message>
        <source>Какие записи экспортировать?</source>
        <translation>Which records to export?</translation>
    </message>
    <message>
        <source>Выбранные строки (%1)</source>
        <translation>Selected rows (%1)</translation>
    </message>
    <message>
        <source>Все строки</source>
        <translation>All rows</translation>
    </message>
    <message>
        <source>Экспорт журнала</source>
        <translation>Export the journal</translation>
    </message>
    <message>
        <source>Карта UID %1 утеряна? Её код больше не будет занят.</source>
        <translation>Is card UID %1 lost? Its code will no longer be held.</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Инициализация карт</source>
        <translation>Card initialisation</translation>
    </message>
    <message>
        <source>Эмиссия</source>
        <translation>Issuing</translation>
    </message>
    <message>
        <source>Настройки</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Тест карты</source>
        <translation>Card test</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Журнал</source>
        <translation>Journal</translation>
    </message>
</context>
<context>
    <name>Operations</name>
    <message>
        <source>Нет карты</source>
        <translation>No card</translation>
    </message>
    <message>
        <source>Рабочая карта</source>
        <translation>Working card</translation>
    </message>
    <message>
        <source>Рабочая карта %1:%2</source>
        <translation>Working card %1:%2</translation>
    </message>
    <message>
        <source>Инициализационная карта для новых считывателей, Ячейка %1</source>
        <translation>Initialisation card for new readers, cell %1</translation>
    </message>
    <message>
        <source>Инициализационная карта для Системных считывателей, Ячейка %1</source>
        <translation>Initialisation card for system readers, cell %1</translation>
    </message>
    <message>
        <source>Ошибка чтения</source>
        <translation>Read error</translation>
    </message>
    <message>
        <source>Ошибка записи</source>
        <translation>Write error</translation>
    </message>
    <message>
        <source>Нет данных</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>Неизвестная карта</source>
        <translation>Unknown card</translation>
    </message>
    <message>
        <source>Не требуется</source>
        <translation>Not needed</translation>
    </message>
    <message>
        <source>Карта уже чистая</source>
        <translation>The card is already clean</translation>
    </message>
    <message>
        <source>Рабочая карта! Сначала удалите!</source>
        <translation>A working card! Remove it first!</translation>
    </message>
    <message>
        <source>!!! Это карта программирования !!!</source>
        <translation>!!! This is a programming card !!!</translation>
    </message>
    <message>
        <source>!!! Это карта программирования !!!  Вы уверены?</source>
        <translation>!!! This is a programming card !!!  Are you sure?</translation>
    </message>
    <message>
        <source>!!! Это карта программирования !!!  Вы ДЕЙСТВИТЕЛЬНО уверены?</source>
        <translation>!!! This is a programming card !!!  Are you REALLY sure?</translation>
    </message>
    <message>
        <source>Неверная длина ключа!</source>
        <translation>Wrong key length!</translation>
    </message>
    <message>
        <source>Запрещенный блок!</source>
        <translation>Forbidden block!</translation>
    </message>
    <message>
        <source>Ошибка записи ключей! Попробуйте повторить.</source>
        <translation>Error writing the keys! Please try again.</translation>
    </message>
    <message>
        <source>Ошибка записи прав доступа! Попробуйте повторить.</source>
        <translation>Error writing the access rights! Please try again.</translation>
    </message>
    <message>
        <source>Ошибка перевода SL0&gt;&gt;SL1! Попробуйте повторить.</source>
        <translation>Error switching SL0&gt;&gt;SL1! Please try again.</translation>
    </message>
    <message>
        <source>Потеря карты! Попробуйте повторить.</source>
        <translation>The card was lost! Please try again.</translation>
    </message>
    <message>
        <source>Ошибка перевода SL1&gt;&gt;SL3! Попробуйте повторить.</source>
        <translation>Error switching SL1&gt;&gt;SL3! Please try again.</translation>
    </message>
    <message>
        <source>Ошибка финальной проверки! Попробуйте повторить.</source>
        <translation>The final check failed! Please try again.</translation>
    </message>
    <message>
        <source>Уже SL3!</source>
        <translation>Already SL3!</translation>
    </message>
    <message>
        <source>ОK!</source>
        <translation>OK!</translation>
    </message>
    <message>
        <source>Реестр карт недоступен, карта с номером не выдаётся: %1</source>
        <translation>The card register cannot be reached; no numbered card is issued: %1</translation>
    </message>
    <message>
        <source>Код %1 сейчас записывается на карту UID %2 на другом месте</source>
        <translation>Code %1 is being written to card UID %2 at another workstation</translation>
    </message>
    <message>
        <source>Код %1 уже выдан карте UID %2 (%3). Если заменить, та карта сохранит этот номер, пока её не удалят кнопкой «Удалить карту из системы» или не отметят в журнале утерянной.</source>
        <translation>Code %1 was issued to card UID %2 (%3). If you replace it, that card keeps this number until it is removed with “Remove the card from the system” or marked “Card lost” in the journal.</translation>
    </message>
    <message>
        <source>Код %1 закреплён за картой UID %2 (%3): запись на неё не подтверждена. Если заменить, та карта может сохранить этот номер, пока её не удалят кнопкой «Удалить карту из системы» или не отметят в журнале утерянной.</source>
        <translation>Code %1 is held by card UID %2 (%3): its write to that card was never confirmed. If you replace it, that card may keep this number until it is removed with “Remove the card from the system” or marked “Card lost” in the journal.</translation>
    </message>
    <message>
        <source>Выдать код %1</source>
        <translation>Issue code %1</translation>
    </message>
    <message>
        <source>Заменить</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Карта UID %1 не подтвердила запись кода %2. Положите эту карту на считыватель и нажмите кнопку снова: код закреплён за ней, пока она не будет прочитана.</source>
        <translation>Card UID %1 did not confirm the write of code %2. Put this card on the reader and press the button again: the code stays held by it until it is read.</translation>
    </message>
    <message>
        <source>рабочий блок прочитан: номер не записан</source>
        <translation>working block read: number not written</translation>
    </message>
    <message>
        <source>Код %1 только что выдан карте UID %2 на другом месте</source>
        <translation>Code %1 has just been issued to card UID %2 at another workstation</translation>
    </message>
    <message>
        <source>Карта записана, но реестр карт не принял запись: %1</source>
        <translation>The card is written, but the card register did not take the record: %1</translation>
    </message>
    <message>
        <source>Запись не удалась, и реестр карт не принял её исход: %1</source>
        <translation>The write failed, and the card register did not take its outcome: %1</translation>
    </message>
    <message>
        <source>сектор %1: рабочий ключ, номер не записан</source>
        <translation>sector %1: work key, no number written</translation>
    </message>
    <message>
        <source>сектор %1: рабочий ключ; блок %2: прежнее содержимое или новый номер</source>
        <translation>sector %1: work key; block %2: former content or the new number</translation>
    </message>
    <message>
        <source>блок %1: прежнее содержимое или новый номер</source>
        <translation>block %1: former content or the new number</translation>
    </message>
    <message>
        <source>сектор %1: ключ A рабочий, ключ B транспортный или рабочий; номер не записан</source>
        <translation>sector %1: key A work key, key B transport or work key; no number written</translation>
    </message>
    <message>
        <source>сектор %1: ключ A транспортный или рабочий; номер не записан</source>
        <translation>sector %1: key A transport or work key; no number written</translation>
    </message>
    <message>
        <source>блок %1: прежнее содержимое или нули</source>
        <translation>block %1: former content or zeros</translation>
    </message>
    <message>
        <source>блок %1: нули; ключи сектора частично транспортные</source>
        <translation>block %1: zeros; sector keys partly the transport key</translation>
    </message>
    <message>
        <source>сектор 1: блоки 4-6 и ключи частично очищены</source>
        <translation>sector 1: blocks 4-6 and keys partly cleared</translation>
    </message>
    <message>
        <source>блок %1: прежнее содержимое или инициализационный блок</source>
        <translation>block %1: former content or the initialisation block</translation>
    </message>
    <message>
        <source>блок %1: инициализационный; ключи сектора частично рабочие</source>
        <translation>block %1: initialisation block; sector keys partly the work key</translation>
    </message>
    <message>
        <source>сектор 1: ключ программирования; блоки 4-6 частично</source>
        <translation>sector 1: programming key; blocks 4-6 partly written</translation>
    </message>
    <message>
        <source>сектор 1: ключи частично ключ программирования</source>
        <translation>sector 1: keys partly the programming key</translation>
    </message>
    <message>
        <source>Нет считывателя</source>
        <translation>No reader</translation>
    </message>
    <message>
        <source>== Нет считывателя ==</source>
        <translation>== No reader ==</translation>
    </message>
    <message>
        <source>Рабочий ключ из файла настроек недоступен; выберите другой ключ или исправьте файл. Причина: %1</source>
        <translation>The work key from the settings file is unavailable; choose another key or fix the file. Reason: %1</translation>
    </message>
</context>
<context>
    <name>PersonalisationTab</name>
    <message>
        <source> Перевод карт из транспортной в рабочую конфигурацию </source>
        <translation> Switching cards from transport to working configuration </translation>
    </message>
    <message>
        <source>Перевести карту в рабочую конфигурацию</source>
        <translation>Switch the card to working configuration</translation>
    </message>
    <message>
        <source>Карты Mifare Plus поставляются в специальной конфигурации</source>
        <translation>Mifare Plus cards are delivered in a special configuration</translation>
    </message>
</context>
<context>
    <name>RegisterJournal</name>
    <message>
        <source>все</source>
        <translation>all</translation>
    </message>
    <message>
        <source>Показать</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>Фасилити:</source>
        <translation>Facility:</translation>
    </message>
    <message>
        <source>Код:</source>
        <translation>Code:</translation>
    </message>
    <message>
        <source>Вид:</source>
        <translation>Kind:</translation>
    </message>
</context>
<context>
    <name>RegisterPanel</name>
    <message>
        <source>Реестр открывается</source>
        <translation>Register opening</translation>
    </message>
    <message>
        <source>Реестр доступен с %1</source>
        <translation>Register available since %1</translation>
    </message>
    <message>
        <source>Реестр недоступен с %1</source>
        <translation>Register unavailable since %1</translation>
    </message>
    <message>
        <source>, не переданы: %1</source>
        <translation>, not yet taken: %1</translation>
    </message>
    <message>
        <source>Реестр карт: %1</source>
        <translation>Card register: %1</translation>
    </message>
    <message>
        <source>Результаты, которые реестр ещё не принял, ждут в очереди: %1</source>
        <translation>Results the register has not taken yet, waiting in the outbox: %1</translation>
    </message>
</context>
<context>
    <name>SettingsTab</name>
    <message>
        <source>Ячейка:</source>
        <translation>Cell:</translation>
    </message>
    <message>
        <source>Включенные Ячейки:</source>
        <translation>Enabled cells:</translation>
    </message>
    <message>
        <source>Включенные Ячейки</source>
        <translation>Enabled cells</translation>
    </message>
    <message>
        <source>Разрешить Mifare Standart</source>
        <translation>Allow Mifare Standard</translation>
    </message>
    <message>
        <source>Запрещенное значение блока!!!</source>
        <translation>Forbidden block value!!!</translation>
    </message>
    <message>
        <source>Ключ:</source>
        <translation>Key:</translation>
    </message>
    <message>
        <source>Рабочий Блок карты:</source>
        <translation>Working block of the card:</translation>
    </message>
    <message>
        <source>Режим генерации номера карты</source>
        <translation>Card number mode</translation>
    </message>
    <message>
        <source>Номер карты только из защищенной памяти.</source>
        <translation>Card number from the protected memory only.</translation>
    </message>
    <message>
        <source>UID как номер карты при успешной авторизации.</source>
        <translation>UID as the card number after a successful authentication.</translation>
    </message>
    <message>
        <source>UID как номер карты при неудачной авторизации.</source>
        <translation>UID as the card number after a failed authentication.</translation>
    </message>
    <message>
        <source>UID как номер карты (без авторизации).</source>
        <translation>UID as the card number (no authentication).</translation>
    </message>
    <message>
        <source>Специальный режим ТАЛВИР</source>
        <translation>Special TALVIR mode</translation>
    </message>
    <message>
        <source>Код не выдается</source>
        <translation>No code is given</translation>
    </message>
    <message>
        <source>Формат интерфейса</source>
        <translation>Interface format</translation>
    </message>
    <message>
        <source>Стандартные форматы:</source>
        <translation>Standard formats:</translation>
    </message>
    <message>
        <source>Эмуляция DS1990</source>
        <translation>DS1990 emulation</translation>
    </message>
    <message>
        <source>Wiegand, длина:</source>
        <translation>Wiegand, length:</translation>
    </message>
    <message>
        <source>Без четности</source>
        <translation>Without parity</translation>
    </message>
    <message>
        <source>+ Левая четность,</source>
        <translation>+ Left parity,</translation>
    </message>
    <message>
        <source>инверт.</source>
        <translation>invert.</translation>
    </message>
    <message>
        <source>+ Правая четность,</source>
        <translation>+ Right parity,</translation>
    </message>
    <message>
        <source>Стандартные форматы</source>
        <translation>Standard formats</translation>
    </message>
    <message>
        <source>Wiegand, длина</source>
        <translation>Wiegand, length</translation>
    </message>
    <message>
        <source>Указывайте текущий Ключ Системы считывателя! По умолчанию для нового считывателя %1.</source>
        <translation>Give the reader&apos;s current System Key! For a new reader it is %1 by default.</translation>
    </message>
    <message>
        <source>Создать инициализационную карту для нового считывателя</source>
        <translation>Make an initialisation card for a new reader</translation>
    </message>
    <message>
        <source>Создать инициализационную карту для Системного считывателя</source>
        <translation>Make an initialisation card for a system reader</translation>
    </message>
    <message>
        <source>Создать карту программирования</source>
        <translation>Make a programming card</translation>
    </message>
    <message>
        <source>Запись всех настроек на карту.</source>
        <translation>Writes all settings to the card.</translation>
    </message>
    <message>
        <source>Рабочий ключ установки взят из файла настроек; его цифры не показываются.</source>
        <translation>The installation&apos;s work key comes from the settings file; its digits are not shown.</translation>
    </message>
    <message>
        <source>Рабочий ключ из файла настроек недоступен: операции с ним не выполняются, пока файл не исправлен.</source>
        <translation>The work key from the settings file is unavailable: operations with it do not run until the file is fixed.</translation>
    </message>
    <message>
        <source>•••• (ключ из настроек)</source>
        <translation>•••• (key from the settings)</translation>
    </message>
    <message>
        <source>•••• (ключ из настроек недоступен)</source>
        <translation>•••• (key from the settings unavailable)</translation>
    </message>
</context>
<context>
    <name>TesselApplication</name>
    <message>
        <source>Пример реализации Mifare приложения</source>
        <translation>Mifare application example</translation>
    </message>
</context>
<context>
    <name>TrafficLogView</name>
    <message>
        <source>Скопировано строк: %1</source>
        <translation>Lines copied: %1</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Выделить всё</source>
        <translation>Select all</translation>
    </message>
</context>
<context>
    <name>WindowStatusBar</name>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
</context>
</TS>
